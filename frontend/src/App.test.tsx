import { act, fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import type { PatchProgress, UserSettings } from './bridge/types';
import { App } from './App';
import { installShell } from './test/shell';

const settings: UserSettings = {
  config_domain: 'http://127.0.0.1:8080',
  game_directory: 'C:\\Games\\Zentrovane',
  selected_realm: '',
  windowed: false,
  resolution_x: 1920,
  resolution_y: 1080,
  language: 'EN',
};

const progress = (status: string, message: string, percent: number): PatchProgress => ({
  status, message, current_file: '', files_completed: 0, total_files: 0,
  bytes_downloaded: 0, total_bytes: 0, progress: percent, speed_mbs: 0,
});

const text = (testId: string) => screen.getByTestId(testId).textContent;

describe('App', () => {
  it('shows what the launcher reports and drives its window', async () => {
    const app = {
      GetLauncherVersion: vi.fn().mockResolvedValue('0.1.11'),
      GetSettings: vi.fn().mockResolvedValue(settings),
      MinimizeWindow: vi.fn().mockResolvedValue(undefined),
      CloseWindow: vi.fn().mockResolvedValue(undefined),
    };
    const shell = installShell(app);

    const view = render(<App />);
    expect(text('launcher-version')).toBe('not provided');
    expect(await screen.findByText('0.1.11')).toBeTruthy();
    expect(screen.getByTestId('launcher-version').parentElement!.textContent).toBe('Version 0.1.11');
    expect(text('settings-config-domain')).toBe('http://127.0.0.1:8080');
    expect(text('settings-game-directory')).toBe('C:\\Games\\Zentrovane');
    expect(text('settings-resolution')).toBe('1920x1080');
    expect(text('settings-language')).toBe('EN');

    act(() => shell.emit('patch_progress', progress('checking', 'Verifying files...', 10)));
    act(() => shell.emit('patch_progress', progress('error', 'Failed to fetch manifest', 0)));
    expect(text('patch-status')).toBe('error');
    expect(text('patch-message')).toBe('Failed to fetch manifest');

    const header = view.container.querySelector('.launcher-header')!;
    for (const button of header.querySelectorAll('button')) {
      expect(button.classList.contains('no-drag')).toBe(true);
    }
    fireEvent.click(screen.getByTestId('window-minimize'));
    fireEvent.click(screen.getByTestId('window-close'));
    expect(app.MinimizeWindow).toHaveBeenCalledOnce();
    expect(app.CloseWindow).toHaveBeenCalledOnce();

    view.unmount();
    expect(shell.listeners('patch_progress')).toBe(0);
  });

  it('runs in a plain browser with nothing to show', async () => {
    render(<App />);
    await act(async () => {});
    expect(text('launcher-version')).toBe('not provided');
    expect(screen.getByTestId('launcher-version').parentElement!.textContent).toBe('not provided');
    expect(text('settings-config-domain')).toBe('');
    expect(text('patch-status')).toBe('');
  });
});

/** Resolutions the settings dialog offers, in drop-down order. */
export const RESOLUTIONS: readonly { value: string; label: string }[] = [
  { value: '1280x720', label: '1280 x 720 (HD)' },
  { value: '1600x900', label: '1600 x 900' },
  { value: '1920x1080', label: '1920 x 1080 (Full HD)' },
  { value: '2560x1440', label: '2560 x 1440 (2K)' },
];

export const resolutionValue = (width: number, height: number) => `${width}x${height}`;

export function parseResolution(value: string): { resolution_x: number; resolution_y: number } {
  const [width, height] = value.split('x').map(Number);
  return { resolution_x: width, resolution_y: height };
}

import { ExternalLink } from 'lucide-react';
import type { KeyboardEvent } from 'react';
import type { NewsItem, PatchProgress } from '../bridge/types';
import { newsTitleColor } from '../format/realmText';
import { TEXT } from '../text/strings';
import { ProgressArea } from './ProgressArea';

interface NewsPanelProps {
  news: NewsItem[] | null | undefined;
  progress: PatchProgress;
  onOpenLink: (url: string) => void;
}

export function NewsPanel({ news, progress, onOpenLink }: NewsPanelProps) {
  return (
    <section className="panel-news" aria-label={TEXT.NEWS_HEADER}>
      <div className="featured-banner">
        <span className="featured-tag">{TEXT.FEATURED_EVENT_TAG}</span>
        <h1 className="featured-title">{TEXT.FEATURED_EVENT_TITLE}</h1>
      </div>
      <div className="news-scroll">
        <h2 className="news-header">{TEXT.NEWS_HEADER}</h2>
        {news && news.length > 0 ? (
          <div className="news-list">
            {news.map((item, index) => (
              <NewsCard key={`${index}:${item.id}`} item={item} onOpenLink={onOpenLink} />
            ))}
          </div>
        ) : (
          <p className="news-empty">{TEXT.NO_NEWS_AVAILABLE}</p>
        )}
      </div>
      <ProgressArea progress={progress} />
    </section>
  );
}

function NewsCard({ item, onOpenLink }: { item: NewsItem; onOpenLink: (url: string) => void }) {
  const url = item.action_url;
  const open = () => url && onOpenLink(url);
  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key === 'Enter' || event.key === ' ') {
      event.preventDefault();
      open();
    }
  };
  const linkProps = url ? { role: 'button', tabIndex: 0, onClick: open, onKeyDown } : {};
  return (
    <article className={`news-card${url ? ' news-card-link' : ''}`} data-testid="news-card" {...linkProps}>
      <div className="news-card-top">
        <span className="news-card-title" style={{ color: newsTitleColor(item) }}>
          {item.title}
        </span>
        <span className="news-card-date">{item.date}</span>
      </div>
      <p className="news-card-summary">
        {item.summary}
        {url && (
          <span className="news-read-more">
            {' '}
            {TEXT.READ_MORE} <ExternalLink size={12} aria-hidden="true" />
          </span>
        )}
      </p>
    </article>
  );
}

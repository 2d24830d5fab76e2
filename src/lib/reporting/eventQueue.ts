// The page's queue of usage events. Events wait in memory and go out in batches: through the back
// end's account command, or, when that fails, straight to the service with a keep-alive request.
// A batch that fails both ways is partly kept (its newest events) so a long outage cannot grow the
// queue without bound.

import type { UsageEvent } from "../../types";
import { redactProperties } from "./pathPrivacy";

const FLUSH_THRESHOLD = 10;
const REQUEUE_FROM_FAILED_BATCH = 30;
const MAX_QUEUE_AFTER_FAILURE = 50;

export interface EventQueueDeps {
  /** The back end's `account_report_stats`; rejects when the command fails. */
  reportStats(events: UsageEvent[]): Promise<unknown>;
  /** The direct POST of `{ events }`; resolves when the request completed with any status. */
  postDirect(events: UsageEvent[]): Promise<unknown>;
  now(): number;
  /** Queue length that triggers a flush; FLUSH_THRESHOLD unless a caller batches differently. */
  flushThreshold?: number;
}

export interface TrackOptions {
  instant?: boolean;
}

interface EventQueue {
  track(eventName: string, properties?: Record<string, unknown>, options?: TrackOptions): void;
  flush(): Promise<void>;
  /** A copy of the waiting events, oldest first. */
  pending(): UsageEvent[];
}

export function createEventQueue(deps: EventQueueDeps): EventQueue {
  let queue: UsageEvent[] = [];

  async function flush(): Promise<void> {
    if (queue.length === 0) return;
    const batch = queue;
    queue = [];
    try {
      await deps.reportStats(batch);
      return;
    } catch {
      // fall through to the direct request
    }
    try {
      await deps.postDirect(batch);
    } catch {
      const kept = batch.slice(-REQUEUE_FROM_FAILED_BATCH);
      queue = [...kept, ...queue].slice(-MAX_QUEUE_AFTER_FAILURE);
    }
  }

  function track(eventName: string, properties: Record<string, unknown> = {}, options: TrackOptions = {}): void {
    try {
      queue.push({
        event_name: eventName,
        properties: redactProperties(properties) as Record<string, unknown>,
        timestamp: new Date(deps.now()).toISOString(),
      });
      if (options.instant || queue.length >= (deps.flushThreshold ?? FLUSH_THRESHOLD)) void flush();
    } catch {
      // Reporting never disturbs the user.
    }
  }

  return { track, flush, pending: () => queue.slice() };
}

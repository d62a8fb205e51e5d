// One kind of request a part of the start screen makes: whether it is under way and the
// failure the person reads. Asking again cancels the request before, so a slower, older
// answer never lands over a newer one.
import { describeError, type ErrorContext } from '../errors';
import type { Params } from '../i18n/i18n.svelte';

export type ShownError = ReturnType<typeof describeError>;

export class RequestState {
  busy = $state(false);
  error = $state.raw<ShownError | null>(null);
  private current: AbortController | null = null;

  // The answer, or undefined when the request failed (its error is then shown) or was
  // overtaken by a later one (which then decides what shows).
  async run<T>(context: ErrorContext, ask: (signal: AbortSignal) => Promise<T>, params: Params = {}): Promise<T | undefined> {
    this.current?.abort();
    const controller = (this.current = new AbortController());
    this.busy = true;
    this.error = null;
    try {
      const answer = await ask(controller.signal);
      return controller.signal.aborted ? undefined : answer;
    } catch (failure) {
      if (!controller.signal.aborted) this.error = describeError(context, failure, params);
      return undefined;
    } finally {
      if (this.current === controller) {
        this.busy = false;
        this.current = null;
      }
    }
  }
}

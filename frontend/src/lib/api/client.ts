// The one door to the backend: JSON in, JSON out, and every failure turned into an ApiError
// that says what went wrong (the server's own `detail`, or that it could not be reached).

export class ApiError extends Error {
  constructor(
    readonly status: number,
    readonly detail: string,
  ) {
    super(detail);
    this.name = 'ApiError';
  }

  // Status 0 stands for "no answer at all": the server is not running or the request was cut.
  get unreachable(): boolean {
    return this.status === 0;
  }
}

type Query = Record<string, string | number | undefined>;

function urlOf(path: string, query?: Query): string {
  if (!query) return path;
  const params = new URLSearchParams();
  for (const [key, value] of Object.entries(query)) {
    if (value !== undefined) params.set(key, String(value));
  }
  const text = params.toString();
  return text ? `${path}?${text}` : path;
}

// A 422 answer lists every problem; the others carry one text.
function detailText(body: unknown, fallback: string): string {
  if (!body || typeof body !== 'object' || !('detail' in body)) return fallback;
  const detail = (body as { detail: unknown }).detail;
  if (typeof detail === 'string') return detail;
  if (Array.isArray(detail)) {
    return detail
      .map((entry) => {
        const loc = Array.isArray(entry?.loc) ? entry.loc.join('.') : '';
        return loc ? `${loc}: ${entry?.msg ?? ''}` : String(entry?.msg ?? '');
      })
      .join('; ');
  }
  return fallback;
}

interface Options {
  query?: Query;
  body?: unknown;
  headers?: Record<string, string>;
  signal?: AbortSignal;
}

// The answer's body and headers.
async function exchange<T>(method: string, path: string, options: Options = {}) {
  const { query, body, signal } = options;
  const headers = { ...options.headers, ...(body === undefined ? {} : { 'Content-Type': 'application/json' }) };
  let response: Response;
  try {
    response = await fetch(urlOf(path, query), {
      method,
      headers,
      body: body === undefined ? undefined : JSON.stringify(body),
      signal,
    });
  } catch (error) {
    if (signal?.aborted) throw error;
    throw new ApiError(0, error instanceof Error ? error.message : String(error));
  }
  const text = await response.text();
  let parsed: unknown = undefined;
  try {
    parsed = text ? JSON.parse(text) : undefined;
  } catch {
    parsed = undefined;
  }
  if (!response.ok) {
    throw new ApiError(response.status, detailText(parsed, `${response.status} ${response.statusText}`.trim()));
  }
  return { data: parsed as T, headers: response.headers };
}

async function request<T>(method: string, path: string, options: Options = {}) {
  return (await exchange<T>(method, path, options)).data;
}

export const http = {
  get: <T>(path: string, query?: Query, signal?: AbortSignal) => request<T>('GET', path, { query, signal }),
  post: <T>(path: string, body?: unknown) => request<T>('POST', path, { body }),
  exchange,
};

export { urlOf };

// Turns a failed request into sentences: what did not happen, what the server said, and
// what the person can do about it.
import { ApiError } from './api/client';
import { t, type MessageKey, type Params } from './i18n/i18n.svelte';

export type ErrorContext =
  | 'recent'
  | 'removeRecent'
  | 'createProject'
  | 'openProject'
  | 'saveProject'
  | 'closeProject'
  | 'listFolders'
  | 'createFolder'
  | 'markPhoto'
  | 'ratePhoto'
  | 'album'
  | 'albumEdit'
  | 'settings'
  | 'cache'
  | 'audit'
  | 'cluster'
  | 'bursts'
  | 'jobStatus'
  | 'jobResults'
  | 'export'
  | 'exportCancel'
  | 'locate'
  | 'faces'
  | 'sidecars'
  | 'follow'
  | 'ingest'
  | 'moveRejects'
  | 'putBack';

// Advice that depends on the kind of answer; a context may have its own for 400 and 404.
const SPECIFIC: Partial<Record<ErrorContext, Partial<Record<number, MessageKey>>>> = {
  createProject: { 400: 'error.createProject.400', 404: 'error.createProject.400' },
  openProject: { 404: 'error.openProject.404' },
  listFolders: { 404: 'error.listFolders.404' },
  createFolder: { 400: 'error.createFolder.400', 404: 'error.createFolder.404' },
  markPhoto: { 404: 'error.photo.404', 409: 'error.photo.409' },
  ratePhoto: { 404: 'error.photo.404', 409: 'error.photo.409' },
  album: { 404: 'error.photo.404', 409: 'error.photo.409' },
  audit: { 404: 'error.analysis.404' },
  cluster: { 404: 'error.analysis.404' },
  bursts: { 404: 'error.analysis.404' },
  export: { 400: 'error.export.400' },
  locate: { 400: 'error.locate.400', 404: 'error.locate.400', 409: 'error.locate.409' },
};

function adviceKey(context: ErrorContext, status: number): MessageKey {
  if (status === 0) return 'error.unreachable';
  const specific = SPECIFIC[context]?.[status];
  if (specific) return specific;
  if (status === 422) return 'error.invalidRequest';
  if (status === 404) return 'error.notFound';
  if (status === 403) return 'error.forbidden';
  return 'error.server';
}

// What did not happen, in one sentence.
export function errorTitle(context: ErrorContext, params: Params = {}): string {
  return t(`error.${context}.title` as MessageKey, params);
}

export function describeError(context: ErrorContext, error: unknown, params: Params = {}) {
  const title = errorTitle(context, params);
  if (error instanceof ApiError) {
    return {
      title,
      detail: error.unreachable ? undefined : error.detail,
      advice: t(adviceKey(context, error.status), params),
    };
  }
  return { title, detail: error instanceof Error ? error.message : String(error), advice: t('error.unexpected') };
}

// Message catalogues and the current language. Every text the person reads comes from here;
// `t` reads the language state, so any template that calls it follows a language switch.
import en, { type MessageKey } from './en';
import kn from './kn';
import type { Language } from '../api/types';

export type { MessageKey };
export type Params = Record<string, string | number>;

const catalogues: Record<Language, Record<MessageKey, string>> = { en, kn };
export const LANGUAGES: Language[] = ['en', 'kn'];

let current = $state<Language>('en');

export function isLanguage(value: string): value is Language {
  return (LANGUAGES as string[]).includes(value);
}

export function setLanguage(language: string) {
  current = isLanguage(language) ? language : 'en';
}

export function language(): Language {
  return current;
}

export function formatNumber(value: number): string {
  return new Intl.NumberFormat(current).format(value);
}

export function t(key: MessageKey, params: Params = {}): string {
  const text = catalogues[current][key] ?? en[key];
  return text.replace(/\{(\w+)\}/g, (whole, name: string) => {
    const value = params[name];
    if (value === undefined) return whole;
    return typeof value === 'number' ? formatNumber(value) : value;
  });
}

// Counted phrases: the catalogue holds `<key>.one` and `<key>.other`.
type CountedKey = MessageKey extends infer K ? (K extends `${infer Base}.one` ? Base : never) : never;

export function tn(key: CountedKey, count: number, params: Params = {}): string {
  const form = new Intl.PluralRules(current).select(count) === 'one' ? 'one' : 'other';
  return t(`${key}.${form}` as MessageKey, { ...params, count });
}

// The page's theme and language attribute, following the settings and, for the "system"
// theme, the system's colour scheme as it changes.
import { language } from './i18n/i18n.svelte';
import { settings } from './settings.svelte';

export function followSettings() {
  const systemDark = window.matchMedia('(prefers-color-scheme: dark)');
  let systemIsDark = $state(systemDark.matches);
  systemDark.addEventListener('change', () => (systemIsDark = systemDark.matches));
  $effect(() => {
    const theme = settings.value.theme;
    const dark = theme === 'dark' || (theme !== 'light' && systemIsDark);
    document.documentElement.dataset.theme = dark ? 'dark' : 'light';
    document.documentElement.lang = language();
  });
}

// The filters in use in each project, kept by the page like its other view state, so that
// the project opens again showing what it showed.
import { readChoice, type FilterChoice } from './filters';
import { ProjectStorage } from './project-storage';

const storage = new ProjectStorage('orvane.filters');

export function rememberFilters(dir: string, choice: FilterChoice) {
  storage.write(dir, choice);
}

export function recallFilters(dir: string): FilterChoice {
  return readChoice(storage.read(dir));
}

// Two places: the start screen at "/" and a project at "/project?dir=…". The address keeps
// the open project, so reloading the page opens it again. An open workspace can hold the
// way out (unsaved changes): going back in history then waits for its answer.
export type Route = { name: 'start' } | { name: 'project'; dir: string };
export type LeaveGuard = () => Promise<boolean>;

function parse(): Route {
  const dir = new URLSearchParams(location.search).get('dir');
  return location.pathname.startsWith('/project') && dir ? { name: 'project', dir } : { name: 'start' };
}

function urlOf(route: Route): string {
  return route.name === 'project' ? `/project?${new URLSearchParams({ dir: route.dir })}` : '/';
}

class Router {
  route = $state.raw<Route>({ name: 'start' });
  private guard: LeaveGuard | null = null;

  // Takes the page's address, and follows the browser's history from then on.
  follow() {
    this.route = parse();
    window.addEventListener('popstate', () => void this.followHistory());
  }

  guardLeaving(guard: LeaveGuard | null) {
    this.guard = guard;
  }

  async go(route: Route, replace = false) {
    if (!(await this.mayLeave())) return;
    const url = urlOf(route);
    if (url !== location.pathname + location.search) {
      if (replace) history.replaceState(null, '', url);
      else history.pushState(null, '', url);
    }
    this.route = route;
  }

  private async followHistory() {
    const wanted = parse();
    if (this.guard) {
      history.pushState(null, '', urlOf(this.route));
      if (!(await this.mayLeave())) return;
      history.replaceState(null, '', urlOf(wanted));
    }
    this.route = wanted;
  }

  private async mayLeave(): Promise<boolean> {
    if (!this.guard) return true;
    const allowed = await this.guard();
    if (allowed) this.guard = null;
    return allowed;
  }
}

export const router = new Router();

// A tiny hash router. Each screen is a module that registers a path pattern ("/p/:projectId") and
// builds its element; the router disposes the old screen (its listeners) before showing the next.

export interface Screen {
  element: HTMLElement;
  /** Ends the screen's listeners and timers. */
  dispose(): void;
}

export type ScreenFactory = (params: Record<string, string>) => Screen;

interface Route {
  parts: string[];
  factory: ScreenFactory;
}

export class Router {
  private routes: Route[] = [];
  private current: Screen | null = null;
  private fallback = "/";

  constructor(
    private readonly root: HTMLElement,
    /** Consulted before every route: a screen to show instead (for example sign-in), or null. */
    private readonly gate: () => ScreenFactory | null,
  ) {}

  add(pattern: string, factory: ScreenFactory): this {
    this.routes.push({ parts: pattern.split("/").filter(Boolean), factory });
    return this;
  }

  start(fallback: string): void {
    this.fallback = fallback;
    window.addEventListener("hashchange", () => this.render());
    this.render();
  }

  go(path: string): void {
    if (location.hash === `#${path}`) this.render();
    else location.hash = path;
  }

  render(): void {
    const gated = this.gate();
    const next = gated ? gated({}) : this.match(location.hash.replace(/^#/, "") || this.fallback);
    if (!next) {
      this.go(this.fallback);
      return;
    }
    this.current?.dispose();
    this.current = next;
    this.root.replaceChildren(next.element);
  }

  private match(path: string): Screen | null {
    const parts = path.split("/").filter(Boolean);
    for (const route of this.routes) {
      if (route.parts.length !== parts.length) continue;
      const params: Record<string, string> = {};
      const ok = route.parts.every((p, i) => {
        const value = parts[i] ?? "";
        if (p.startsWith(":")) {
          params[p.slice(1)] = decodeURIComponent(value);
          return true;
        }
        return p === value;
      });
      if (ok) return route.factory(params);
    }
    return null;
  }
}

// The views the middle of the workspace can show; each has its component in Workspace.svelte.
export type View = 'grid' | 'loupe' | 'bursts' | 'compare';

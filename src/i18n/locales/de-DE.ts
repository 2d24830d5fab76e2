export const deDE: Record<string, string> = {};

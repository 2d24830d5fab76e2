export const jaJP: Record<string, string> = {};

export const esES: Record<string, string> = {};

// A four-layer explanation as the code views ask for it: from the local cache when the symbol was
// explained before, else from the model, then kept locally and with the book.

import type { FourLayerExplainRecord } from "../../types";
import { findCachedFourLayer, saveFourLayerToCache } from "./cache";
import { explainFourLayer, type FourLayerInput } from "./explain";

export interface CachedFourLayer {
  record: FourLayerExplainRecord;
  fromCache: boolean;
}

export async function explainFourLayerCached(
  projectId: string,
  input: FourLayerInput,
  options: { bookPath?: string; regenerate?: boolean } = {},
): Promise<CachedFourLayer> {
  const symbol = input.symbolName ?? "";
  if (!options.regenerate) {
    const cached = findCachedFourLayer(projectId, input.filePath, symbol);
    if (cached) return { record: cached, fromCache: true };
  }
  const result = await explainFourLayer(input);
  return { record: saveFourLayerToCache(projectId, result, options.bookPath), fromCache: false };
}

// The reader's book search: the text last asked for, answered through the query cache. Hits show
// as the reader sees its chapters (see readableSearchHits); the previous hits stay while a new
// search runs.

import { useTranslation } from "react-i18next";
import { keepPreviousData, useQuery, useQueryClient } from "@tanstack/react-query";
import { useMemo, useState } from "react";
import { bookSearchRead } from "../../lib/query";
import type { BookSearchHit } from "../../types";
import { readableSearchHits } from "./searchHits";

export interface BookSearch {
  hits: BookSearchHit[];
  running: boolean;
  /** Searches for `text` (trimmed; an empty one clears the hits) and answers whether anything was found. */
  search: (text: string) => Promise<boolean>;
}

export function useBookSearch(bookPath: string, contentOf: (chapterId: string) => string | undefined): BookSearch {
  const queryClient = useQueryClient();
  const { i18n } = useTranslation();
  const [asked, setAsked] = useState("");
  const answer = useQuery({ ...bookSearchRead(bookPath, asked, i18n.language), enabled: asked !== "", placeholderData: keepPreviousData });
  const found = asked === "" ? undefined : answer.data;
  const hits = useMemo(() => (found ? readableSearchHits(found, contentOf) : []), [found, contentOf]);

  const search = async (text: string) => {
    const query = text.trim();
    setAsked(query);
    if (query === "") return false;
    try {
      // Asked for fresh: a run may have written chapters since the same text was searched.
      const fresh = await queryClient.fetchQuery({ ...bookSearchRead(bookPath, query, i18n.language), staleTime: 0 });
      return readableSearchHits(fresh, contentOf).length > 0;
    } catch {
      return false;
    }
  };

  return { hits, running: answer.isFetching, search };
}

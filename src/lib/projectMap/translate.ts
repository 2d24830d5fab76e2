// Translating a stored map's texts into another language. Ids, paths and symbol names stay; the
// answer is merged back by id (key functions by name), so anything the model leaves out keeps its
// old text.

import { z } from "zod";
import { MODEL_PURPOSES } from "../ai/config";
import { resolveModel } from "../ai/resolveModel";
import type { LlmSettingsSource } from "../ai/settingsSource";
import { generateStructured } from "../ai/structured";
import { saveProjectMap } from "../backendClient";
import { languageProfile } from "../generation/languageProfiles";
import type { ProjectMap } from "../../types";
import { buildMapDiagrams } from "./diagrams";
import { projectMapTitleFor } from "./generate";

const TRANSLATION_SCHEMA = z.object({
  overview: z.object({ oneLiner: z.string().optional(), problemSolved: z.string().optional(), summary: z.string().optional() }),
  layers: z.array(z.object({ id: z.string(), name: z.string(), description: z.string().optional() })),
  modules: z.array(
    z.object({
      id: z.string(),
      title: z.string(),
      summary: z.string(),
      whyExists: z.string().optional(),
      keyTakeaway: z.string().optional(),
      coreFocus: z.string().optional(),
    }),
  ),
  learningPath: z.array(
    z.object({
      id: z.string(),
      title: z.string(),
      whyFirst: z.string().optional(),
      afterReading: z.string().optional(),
      reason: z.string().optional(),
      goals: z.array(z.string()).optional(),
      explanations: z.array(z.string()).optional(),
      nextPreview: z.string().optional(),
    }),
  ),
  concepts: z.array(z.object({ term: z.string(), chapterTitle: z.string() })).optional(),
  keyFunctions: z.array(z.object({ name: z.string(), significance: z.string().optional() })).optional(),
});

type ProjectMapTranslation = z.infer<typeof TRANSLATION_SCHEMA>;

function translationContent(map: ProjectMap) {
  return {
    overview: {
      oneLiner: map.overview.oneLiner,
      problemSolved: map.overview.problemSolved,
      summary: map.overview.summary,
    },
    layers: map.layers.map(({ id, name, description }) => ({ id, name, description })),
    modules: map.modules.map(({ id, title, summary, whyExists, keyTakeaway, coreFocus }) => ({
      id,
      title,
      summary,
      whyExists,
      keyTakeaway,
      coreFocus,
    })),
    learningPath: map.learningPath.map(({ id, title, whyFirst, afterReading, reason, goals, explanations, nextPreview }) => ({
      id,
      title,
      whyFirst,
      afterReading,
      reason: reason ?? undefined,
      goals,
      explanations,
      nextPreview,
    })),
    concepts: map.conceptDistribution.map(({ term, chapterTitle }) => ({ term, chapterTitle })),
    keyFunctions: map.keyFunctions.map(({ name, significance }) => ({ name, significance })),
  };
}

function translationSystemPrompt(languageName: string): string {
  return [
    "You are a distinguished system architect and technical translator.",
    `Translate the descriptive fields of the project map (titles, names, summaries, whyExists, keyTakeaway, coreFocus, whyFirst, afterReading, reason, goals, explanations, oneLiner, problemSolved, significance) into ${languageName}.`,
    "Strictly PRESERVE all 'id', file paths, function/class/variable names, line numbers, and JSON hierarchy.",
    "Keep the terminology accurate and the wording concise.",
    "Output valid JSON that follows the given schema.",
  ].join("\n");
}

// Later answer entries with the same key win, as a plain Map does.
function byKey<T>(items: readonly T[] | undefined, key: (item: T) => string): Map<string, T> {
  return new Map((items ?? []).map((item) => [key(item), item]));
}

const answered = (text: string | undefined): text is string => typeof text === "string";

/** The map with the translation merged in; only matched entries change, and diagrams are rebuilt. */
export function mergeProjectMapTranslation(map: ProjectMap, translation: ProjectMapTranslation, language: string): ProjectMap {
  const layers = byKey(translation.layers, (layer) => layer.id);
  const modules = byKey(translation.modules, (module) => module.id);
  const steps = byKey(translation.learningPath, (step) => step.id);
  const functions = byKey(translation.keyFunctions, (entry) => entry.name);
  const overview = translation.overview;

  const translatedLayers = map.layers.map((layer) => {
    const hit = layers.get(layer.id);
    return hit ? { ...layer, name: hit.name, ...(answered(hit.description) ? { description: hit.description } : {}) } : layer;
  });
  const translatedModules = map.modules.map((module) => {
    const hit = modules.get(module.id);
    if (!hit) return module;
    return {
      ...module,
      title: hit.title,
      summary: hit.summary,
      ...(answered(hit.whyExists) ? { whyExists: hit.whyExists } : {}),
      ...(answered(hit.keyTakeaway) ? { keyTakeaway: hit.keyTakeaway } : {}),
      ...(answered(hit.coreFocus) ? { coreFocus: hit.coreFocus } : {}),
    };
  });
  const translatedSteps = map.learningPath.map((step) => {
    const hit = steps.get(step.id);
    if (!hit) return step;
    const { id: _id, title, ...rest } = hit;
    const extras = Object.fromEntries(Object.entries(rest).filter(([, value]) => value !== undefined));
    return { ...step, title, ...extras };
  });
  const keyFunctions = map.keyFunctions.map((entry) => {
    const hit = functions.get(entry.name);
    return hit && answered(hit.significance) ? { ...entry, significance: hit.significance } : entry;
  });

  // The diagrams take only the texts they draw: layer names, module titles, step titles.
  const diagramModules = map.modules.map((module) => {
    const hit = modules.get(module.id);
    return hit ? { ...module, title: hit.title, summary: hit.summary } : module;
  });
  const diagramSteps = map.learningPath.map((step) => {
    const hit = steps.get(step.id);
    return hit ? { ...step, title: hit.title } : step;
  });

  return {
    ...map,
    language,
    overview: {
      ...map.overview,
      bookTitle: projectMapTitleFor(map.overview.projectName, language),
      ...(answered(overview.oneLiner) ? { oneLiner: overview.oneLiner } : {}),
      ...(answered(overview.problemSolved) ? { problemSolved: overview.problemSolved } : {}),
      ...(answered(overview.summary) ? { summary: overview.summary } : {}),
    },
    layers: translatedLayers,
    modules: translatedModules,
    learningPath: translatedSteps,
    keyFunctions,
    diagrams: buildMapDiagrams(translatedLayers, diagramModules, diagramSteps),
  };
}

export async function translateProjectMap(
  map: ProjectMap,
  language: string,
  sourcePath: string,
  bookPath?: string,
  settings?: LlmSettingsSource,
): Promise<ProjectMap> {
  const factory = await resolveModel(settings);
  const languageName = languageProfile(language).outputLanguageName;
  const translation = await generateStructured({
    model: factory(MODEL_PURPOSES.analysis),
    schema: TRANSLATION_SCHEMA,
    system: translationSystemPrompt(languageName),
    prompt: `Translate this project map content into ${languageName}:\n\n${JSON.stringify(translationContent(map), null, 2)}`,
    temperature: 0.1,
    maxOutputTokens: 8192,
  });
  const translated = mergeProjectMapTranslation(map, translation, language);
  await saveProjectMap(sourcePath, translated, bookPath);
  return translated;
}

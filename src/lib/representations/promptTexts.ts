// The fixed words the representation and code-comprehension prompts ask the model to copy into
// its answer (section headings, paragraph titles, topic tags, anchor labels), one table per book
// language, and the readers that recognise those words again in an answer of any of the ten languages.

import { BOOK_LANGUAGES, type BookLanguage } from "../generation/settings";

/** The fixed topic tags, named by their Simplified Chinese wording (the catalogue's keys). */
export const TOPIC_TAG_KEYS = [
  "核心基石", "核心引擎", "核心动力", "通信中枢", "状态动力", "交互呈现", "持久存储",
  "安全边界", "边界保护", "派生状态", "底层原语", "异步调度", "业务引擎", "关键支撑",
] as const;
export type TopicTagKey = (typeof TOPIC_TAG_KEYS)[number];

/** The tags a topic prompt offers as examples, in this order. */
export const PROMPT_TOPIC_TAGS: readonly TopicTagKey[] = ["核心基石", "核心引擎", "通信中枢", "底层原语", "异步调度", "状态动力", "安全边界"];

export interface RepresentationPromptTexts {
  /** The four section headings of every perspective paragraph, written verbatim by the model. */
  paragraphHeadings: readonly [string, string, string, string];
  /** The three section headings of every topic description. */
  topicHeadings: readonly [string, string, string];
  /** The three section headings of a plain-language code digest. */
  digestHeadings: readonly [string, string, string];
  /** The topic a topic guide is about when the caller names none. */
  defaultTopicTitle: string;
  /** The level-1 title of a topic guide, followed by the topic. */
  guideTitlePrefix: string;
  /** The three chapter headings of a topic guide. */
  guideHeadings: readonly [string, string, string];
  /** The heading of the walk-through after a call-flow diagram. */
  flowHeading: string;
  /** The three section headings of a code audit. */
  auditHeadings: readonly [string, string, string];
  /** What an audit says when it finds no risk. */
  auditNothingFound: string;
  /** A paragraph's numbered label, "{n}" the position: "Paragraph {n}". */
  paragraphLabel: string;
  /** The heading of a paragraph whose title the model left out. */
  perspective: string;
  /** A fact anchor's label when the model gave none, and when it gave an empty one. */
  anchorLabel: string;
  evidenceLabel: string;
  /** The fixed tags in this language. */
  tags: Record<TopicTagKey, string>;
}

const TEXTS: Record<BookLanguage, RepresentationPromptTexts> = {
  "zh-CN": {
    paragraphHeadings: ["### 🎯 一、概念本质与前置背景（为什么需要？）", "### 🔍 二、核心功能与机制全景", "### 🌐 三、运行时时序与关键代码调用", "### 💡 四、架构设计精髓与权衡"],
    topicHeadings: ["### 🎯 一、业务使命与核心定位", "### ⚙️ 二、核心架构与运行机理", "### 💡 三、关键设计精髓"],
    digestHeadings: ["### ⚡ 核心目的是什么？", "### 📥 输入、输出与关键副作用", "### 🚀 谁在什么时候会触发它？"],
    defaultTopicTitle: "核心业务逻辑与状态流转",
    guideTitlePrefix: "# 🗺️ 主题概述：",
    guideHeadings: ["### 第 1 章：核心机制与设计目标", "### 第 2 章：执行时序与关键交互链路", "### 第 3 章：工程陷阱、并发安全与最佳实践"],
    flowHeading: "### 🗺️ 主干调用脉络说明",
    auditHeadings: ["### ⚠️ 事实检出风险 (Findings)", "### 🛡️ 已确认安全与健壮项 (Good Practices)", "### 💡 后续扩展与接管指引"],
    auditNothingFound: "未发现高危边界缺陷",
    paragraphLabel: "第 {n} 段",
    perspective: "透视",
    anchorLabel: "关键调用入口",
    evidenceLabel: "源码凭证",
    tags: { 核心基石: "核心基石", 核心引擎: "核心引擎", 核心动力: "核心动力", 通信中枢: "通信中枢", 状态动力: "状态动力", 交互呈现: "交互呈现", 持久存储: "持久存储", 安全边界: "安全边界", 边界保护: "边界保护", 派生状态: "派生状态", 底层原语: "底层原语", 异步调度: "异步调度", 业务引擎: "业务引擎", 关键支撑: "关键支撑" },
  },
  "en-US": {
    paragraphHeadings: ["### 🎯 1. Concept and Background (Why is it needed?)", "### 🔍 2. Core Features and Mechanisms at a Glance", "### 🌐 3. Runtime Sequence and Key Code Calls", "### 💡 4. Design Essence and Trade-offs"],
    topicHeadings: ["### 🎯 1. Mission and Core Positioning", "### ⚙️ 2. Core Architecture and How It Works", "### 💡 3. Key Design Insights"],
    digestHeadings: ["### ⚡ What is its core purpose?", "### 📥 Inputs, outputs and key side effects", "### 🚀 Who triggers it, and when?"],
    defaultTopicTitle: "Core business logic and state transitions",
    guideTitlePrefix: "# 🗺️ Topic overview: ",
    guideHeadings: ["### Chapter 1: Core Mechanism and Design Goals", "### Chapter 2: Execution Sequence and Key Interactions", "### Chapter 3: Engineering Pitfalls, Concurrency Safety and Best Practices"],
    flowHeading: "### 🗺️ The Main Call Path Explained",
    auditHeadings: ["### ⚠️ Fact-checked Risks (Findings)", "### 🛡️ Confirmed Safety and Robustness (Good Practices)", "### 💡 Guidance for Extension and Handover"],
    auditNothingFound: "No high-risk boundary defects found",
    paragraphLabel: "Paragraph {n}",
    perspective: "Perspective",
    anchorLabel: "Key call entry",
    evidenceLabel: "Source evidence",
    tags: { 核心基石: "Foundation", 核心引擎: "Core Engine", 核心动力: "Core Driver", 通信中枢: "Communication Hub", 状态动力: "State Driver", 交互呈现: "Presentation", 持久存储: "Persistence", 安全边界: "Security Boundary", 边界保护: "Boundary Guard", 派生状态: "Derived State", 底层原语: "Low-level Primitives", 异步调度: "Async Scheduling", 业务引擎: "Business Engine", 关键支撑: "Key Support" },
  },
  "ja-JP": {
    paragraphHeadings: ["### 🎯 1. 概念の本質と前提となる背景（なぜ必要か？）", "### 🔍 2. 中核機能と仕組みの全体像", "### 🌐 3. 実行時の流れと主要なコード呼び出し", "### 💡 4. 設計の要点とトレードオフ"],
    topicHeadings: ["### 🎯 1. 役割と中核的な位置づけ", "### ⚙️ 2. 中核アーキテクチャと動作の仕組み", "### 💡 3. 設計の要点"],
    digestHeadings: ["### ⚡ 中心的な目的は？", "### 📥 入力・出力と主な副作用", "### 🚀 誰がいつ呼び出すのか？"],
    defaultTopicTitle: "中核のビジネスロジックと状態遷移",
    guideTitlePrefix: "# 🗺️ トピック概要：",
    guideHeadings: ["### 第 1 章：中核メカニズムと設計目標", "### 第 2 章：実行シーケンスと主要なやり取り", "### 第 3 章：エンジニアリング上の落とし穴、並行処理の安全性とベストプラクティス"],
    flowHeading: "### 🗺️ 主要な呼び出し経路の説明",
    auditHeadings: ["### ⚠️ 事実に基づくリスク (Findings)", "### 🛡️ 確認済みの安全性と堅牢性 (Good Practices)", "### 💡 今後の拡張と引き継ぎの指針"],
    auditNothingFound: "高リスクな境界の欠陥は見つかりませんでした",
    paragraphLabel: "第 {n} 段",
    perspective: "視点",
    anchorLabel: "主要な呼び出し入口",
    evidenceLabel: "ソースの根拠",
    tags: { 核心基石: "基盤", 核心引擎: "コアエンジン", 核心动力: "中核の原動力", 通信中枢: "通信ハブ", 状态动力: "状態の原動力", 交互呈现: "表示と操作", 持久存储: "永続化", 安全边界: "セキュリティ境界", 边界保护: "境界の保護", 派生状态: "派生状態", 底层原语: "低レベルプリミティブ", 异步调度: "非同期スケジューリング", 业务引擎: "ビジネスエンジン", 关键支撑: "重要な支え" },
  },
  "ko-KR": {
    paragraphHeadings: ["### 🎯 1. 개념의 본질과 배경 (왜 필요한가?)", "### 🔍 2. 핵심 기능과 메커니즘 전반", "### 🌐 3. 런타임 순서와 주요 코드 호출", "### 💡 4. 설계의 핵심과 트레이드오프"],
    topicHeadings: ["### 🎯 1. 역할과 핵심 위치", "### ⚙️ 2. 핵심 아키텍처와 동작 원리", "### 💡 3. 핵심 설계 포인트"],
    digestHeadings: ["### ⚡ 핵심 목적은 무엇인가?", "### 📥 입력, 출력과 주요 부작용", "### 🚀 누가 언제 호출하는가?"],
    defaultTopicTitle: "핵심 비즈니스 로직과 상태 전이",
    guideTitlePrefix: "# 🗺️ 주제 개요: ",
    guideHeadings: ["### 제1장: 핵심 메커니즘과 설계 목표", "### 제2장: 실행 순서와 주요 상호작용", "### 제3장: 엔지니어링 함정, 동시성 안전성과 모범 사례"],
    flowHeading: "### 🗺️ 주요 호출 흐름 설명",
    auditHeadings: ["### ⚠️ 사실 기반 위험 (Findings)", "### 🛡️ 확인된 안전성과 견고성 (Good Practices)", "### 💡 향후 확장과 인수인계 가이드"],
    auditNothingFound: "고위험 경계 결함이 발견되지 않았습니다",
    paragraphLabel: "{n}단락",
    perspective: "관점",
    anchorLabel: "주요 호출 진입점",
    evidenceLabel: "소스 근거",
    tags: { 核心基石: "기반", 核心引擎: "핵심 엔진", 核心动力: "핵심 동력", 通信中枢: "통신 허브", 状态动力: "상태 동력", 交互呈现: "상호작용과 표현", 持久存储: "영구 저장", 安全边界: "보안 경계", 边界保护: "경계 보호", 派生状态: "파생 상태", 底层原语: "저수준 프리미티브", 异步调度: "비동기 스케줄링", 业务引擎: "비즈니스 엔진", 关键支撑: "핵심 지원" },
  },
  "zh-TW": {
    paragraphHeadings: ["### 🎯 一、概念本質與前置背景（為什麼需要？）", "### 🔍 二、核心功能與機制全景", "### 🌐 三、執行時時序與關鍵程式碼呼叫", "### 💡 四、架構設計精髓與權衡"],
    topicHeadings: ["### 🎯 一、業務使命與核心定位", "### ⚙️ 二、核心架構與運行機理", "### 💡 三、關鍵設計精髓"],
    digestHeadings: ["### ⚡ 核心目的是什麼？", "### 📥 輸入、輸出與關鍵副作用", "### 🚀 誰在什麼時候會觸發它？"],
    defaultTopicTitle: "核心業務邏輯與狀態流轉",
    guideTitlePrefix: "# 🗺️ 主題概述：",
    guideHeadings: ["### 第 1 章：核心機制與設計目標", "### 第 2 章：執行時序與關鍵互動鏈路", "### 第 3 章：工程陷阱、並行安全與最佳實踐"],
    flowHeading: "### 🗺️ 主幹呼叫脈絡說明",
    auditHeadings: ["### ⚠️ 事實檢出風險 (Findings)", "### 🛡️ 已確認安全與健壯項 (Good Practices)", "### 💡 後續擴充與接管指引"],
    auditNothingFound: "未發現高危邊界缺陷",
    paragraphLabel: "第 {n} 段",
    perspective: "透視",
    anchorLabel: "關鍵呼叫入口",
    evidenceLabel: "原始碼憑證",
    tags: { 核心基石: "核心基石", 核心引擎: "核心引擎", 核心动力: "核心動力", 通信中枢: "通訊中樞", 状态动力: "狀態動力", 交互呈现: "互動呈現", 持久存储: "持久儲存", 安全边界: "安全邊界", 边界保护: "邊界保護", 派生状态: "派生狀態", 底层原语: "底層原語", 异步调度: "非同步排程", 业务引擎: "業務引擎", 关键支撑: "關鍵支撐" },
  },
  "es-ES": {
    paragraphHeadings: ["### 🎯 1. Concepto y contexto previo (¿por qué se necesita?)", "### 🔍 2. Funciones y mecanismos principales", "### 🌐 3. Secuencia en tiempo de ejecución y llamadas clave", "### 💡 4. Esencia del diseño y compromisos"],
    topicHeadings: ["### 🎯 1. Misión y posición central", "### ⚙️ 2. Arquitectura central y funcionamiento", "### 💡 3. Claves del diseño"],
    digestHeadings: ["### ⚡ ¿Cuál es su propósito central?", "### 📥 Entradas, salidas y efectos secundarios clave", "### 🚀 ¿Quién lo activa y cuándo?"],
    defaultTopicTitle: "Lógica de negocio central y transiciones de estado",
    guideTitlePrefix: "# 🗺️ Panorama del tema: ",
    guideHeadings: ["### Capítulo 1: Mecanismo central y objetivos de diseño", "### Capítulo 2: Secuencia de ejecución e interacciones clave", "### Capítulo 3: Trampas de ingeniería, seguridad en concurrencia y buenas prácticas"],
    flowHeading: "### 🗺️ Explicación del flujo de llamadas principal",
    auditHeadings: ["### ⚠️ Riesgos detectados (Findings)", "### 🛡️ Aspectos seguros y robustos confirmados (Good Practices)", "### 💡 Guía para ampliar y mantener el código"],
    auditNothingFound: "No se detectaron defectos de límites de alto riesgo",
    paragraphLabel: "Párrafo {n}",
    perspective: "Perspectiva",
    anchorLabel: "Entrada de llamada clave",
    evidenceLabel: "Evidencia en el código",
    tags: { 核心基石: "Cimiento", 核心引擎: "Motor central", 核心动力: "Impulso central", 通信中枢: "Centro de comunicación", 状态动力: "Motor de estado", 交互呈现: "Presentación", 持久存储: "Persistencia", 安全边界: "Frontera de seguridad", 边界保护: "Protección de límites", 派生状态: "Estado derivado", 底层原语: "Primitivas de bajo nivel", 异步调度: "Planificación asíncrona", 业务引擎: "Motor de negocio", 关键支撑: "Soporte clave" },
  },
  "de-DE": {
    paragraphHeadings: ["### 🎯 1. Kernidee und Hintergrund (Warum wird es gebraucht?)", "### 🔍 2. Kernfunktionen und Mechanismen im Überblick", "### 🌐 3. Ablauf zur Laufzeit und zentrale Aufrufe", "### 💡 4. Designprinzipien und Abwägungen"],
    topicHeadings: ["### 🎯 1. Aufgabe und zentrale Rolle", "### ⚙️ 2. Kernarchitektur und Funktionsweise", "### 💡 3. Wichtige Designentscheidungen"],
    digestHeadings: ["### ⚡ Was ist der Kernzweck?", "### 📥 Eingaben, Ausgaben und wichtige Nebenwirkungen", "### 🚀 Wer löst es wann aus?"],
    defaultTopicTitle: "Zentrale Geschäftslogik und Zustandsübergänge",
    guideTitlePrefix: "# 🗺️ Themenüberblick: ",
    guideHeadings: ["### Kapitel 1: Kernmechanismus und Designziele", "### Kapitel 2: Ablauf und zentrale Interaktionen", "### Kapitel 3: Fallstricke, Nebenläufigkeitssicherheit und bewährte Praktiken"],
    flowHeading: "### 🗺️ Erläuterung des Hauptaufrufpfads",
    auditHeadings: ["### ⚠️ Belegte Risiken (Findings)", "### 🛡️ Bestätigte sichere und robuste Stellen (Good Practices)", "### 💡 Hinweise für Erweiterung und Übernahme"],
    auditNothingFound: "Keine kritischen Grenzfehler gefunden",
    paragraphLabel: "Absatz {n}",
    perspective: "Perspektive",
    anchorLabel: "Zentraler Aufrufeinstieg",
    evidenceLabel: "Quellcode-Beleg",
    tags: { 核心基石: "Fundament", 核心引擎: "Kern-Engine", 核心动力: "Kernantrieb", 通信中枢: "Kommunikationsknoten", 状态动力: "Zustandsantrieb", 交互呈现: "Darstellung", 持久存储: "Persistenz", 安全边界: "Sicherheitsgrenze", 边界保护: "Grenzschutz", 派生状态: "Abgeleiteter Zustand", 底层原语: "Low-Level-Primitive", 异步调度: "Asynchrone Planung", 业务引擎: "Geschäftslogik-Engine", 关键支撑: "Zentrale Stütze" },
  },
  "fr-FR": {
    paragraphHeadings: ["### 🎯 1. Concept et contexte (pourquoi est-ce nécessaire ?)", "### 🔍 2. Fonctions et mécanismes principaux", "### 🌐 3. Séquence d’exécution et appels clés", "### 💡 4. Essence de la conception et compromis"],
    topicHeadings: ["### 🎯 1. Mission et positionnement central", "### ⚙️ 2. Architecture centrale et fonctionnement", "### 💡 3. Points clés de la conception"],
    digestHeadings: ["### ⚡ Quel est son objectif principal ?", "### 📥 Entrées, sorties et effets de bord clés", "### 🚀 Qui le déclenche, et quand ?"],
    defaultTopicTitle: "Logique métier centrale et transitions d’état",
    guideTitlePrefix: "# 🗺️ Aperçu du thème : ",
    guideHeadings: ["### Chapitre 1 : Mécanisme central et objectifs de conception", "### Chapitre 2 : Séquence d’exécution et interactions clés", "### Chapitre 3 : Pièges d’ingénierie, sûreté en concurrence et bonnes pratiques"],
    flowHeading: "### 🗺️ Explication du chemin d’appel principal",
    auditHeadings: ["### ⚠️ Risques constatés (Findings)", "### 🛡️ Points sûrs et robustes confirmés (Good Practices)", "### 💡 Conseils pour l’extension et la reprise"],
    auditNothingFound: "Aucun défaut de limite à haut risque détecté",
    paragraphLabel: "Paragraphe {n}",
    perspective: "Perspective",
    anchorLabel: "Point d’appel clé",
    evidenceLabel: "Preuve dans le code",
    tags: { 核心基石: "Fondation", 核心引擎: "Moteur central", 核心动力: "Moteur principal", 通信中枢: "Centre de communication", 状态动力: "Moteur d’état", 交互呈现: "Présentation", 持久存储: "Persistance", 安全边界: "Frontière de sécurité", 边界保护: "Protection des limites", 派生状态: "État dérivé", 底层原语: "Primitives de bas niveau", 异步调度: "Ordonnancement asynchrone", 业务引擎: "Moteur métier", 关键支撑: "Support clé" },
  },
  "pt-BR": {
    paragraphHeadings: ["### 🎯 1. Conceito e contexto (por que é necessário?)", "### 🔍 2. Funções e mecanismos principais", "### 🌐 3. Sequência em tempo de execução e chamadas-chave", "### 💡 4. Essência do design e trade-offs"],
    topicHeadings: ["### 🎯 1. Missão e posicionamento central", "### ⚙️ 2. Arquitetura central e funcionamento", "### 💡 3. Pontos-chave do design"],
    digestHeadings: ["### ⚡ Qual é o propósito central?", "### 📥 Entradas, saídas e efeitos colaterais principais", "### 🚀 Quem o aciona e quando?"],
    defaultTopicTitle: "Lógica de negócio central e transições de estado",
    guideTitlePrefix: "# 🗺️ Visão geral do tema: ",
    guideHeadings: ["### Capítulo 1: Mecanismo central e objetivos de design", "### Capítulo 2: Sequência de execução e interações-chave", "### Capítulo 3: Armadilhas de engenharia, segurança em concorrência e boas práticas"],
    flowHeading: "### 🗺️ Explicação do fluxo de chamadas principal",
    auditHeadings: ["### ⚠️ Riscos constatados (Findings)", "### 🛡️ Pontos seguros e robustos confirmados (Good Practices)", "### 💡 Orientações para extensão e manutenção"],
    auditNothingFound: "Nenhum defeito de limite de alto risco encontrado",
    paragraphLabel: "Parágrafo {n}",
    perspective: "Perspectiva",
    anchorLabel: "Entrada de chamada principal",
    evidenceLabel: "Evidência no código",
    tags: { 核心基石: "Alicerce", 核心引擎: "Motor central", 核心动力: "Impulso central", 通信中枢: "Central de comunicação", 状态动力: "Motor de estado", 交互呈现: "Apresentação", 持久存储: "Persistência", 安全边界: "Fronteira de segurança", 边界保护: "Proteção de limites", 派生状态: "Estado derivado", 底层原语: "Primitivas de baixo nível", 异步调度: "Agendamento assíncrono", 业务引擎: "Motor de negócio", 关键支撑: "Suporte essencial" },
  },
  "ru-RU": {
    paragraphHeadings: ["### 🎯 1. Суть концепции и предпосылки (зачем это нужно?)", "### 🔍 2. Основные функции и механизмы", "### 🌐 3. Последовательность выполнения и ключевые вызовы", "### 💡 4. Суть архитектурных решений и компромиссы"],
    topicHeadings: ["### 🎯 1. Назначение и ключевая роль", "### ⚙️ 2. Основная архитектура и принцип работы", "### 💡 3. Ключевые проектные решения"],
    digestHeadings: ["### ⚡ Какова основная цель?", "### 📥 Входы, выходы и ключевые побочные эффекты", "### 🚀 Кто и когда это вызывает?"],
    defaultTopicTitle: "Основная бизнес-логика и переходы состояний",
    guideTitlePrefix: "# 🗺️ Обзор темы: ",
    guideHeadings: ["### Глава 1: Основной механизм и цели проектирования", "### Глава 2: Последовательность выполнения и ключевые взаимодействия", "### Глава 3: Инженерные ловушки, безопасность при параллелизме и лучшие практики"],
    flowHeading: "### 🗺️ Пояснение к основному пути вызовов",
    auditHeadings: ["### ⚠️ Выявленные риски (Findings)", "### 🛡️ Подтверждённые безопасные и надёжные места (Good Practices)", "### 💡 Рекомендации по расширению и передаче кода"],
    auditNothingFound: "Высокорисковых дефектов на границах не обнаружено",
    paragraphLabel: "Абзац {n}",
    perspective: "Взгляд",
    anchorLabel: "Ключевая точка вызова",
    evidenceLabel: "Подтверждение в коде",
    tags: { 核心基石: "Фундамент", 核心引擎: "Главный движок", 核心动力: "Главная движущая сила", 通信中枢: "Узел связи", 状态动力: "Движущая сила состояния", 交互呈现: "Отображение", 持久存储: "Постоянное хранение", 安全边界: "Граница безопасности", 边界保护: "Защита границ", 派生状态: "Производное состояние", 底层原语: "Низкоуровневые примитивы", 异步调度: "Асинхронное планирование", 业务引擎: "Бизнес-движок", 关键支撑: "Ключевая опора" },
  },
};

export function representationPromptTexts(language: BookLanguage): RepresentationPromptTexts {
  return TEXTS[language];
}

/** The numbered label of paragraph `n` ("Paragraph 3"). */
export function paragraphLabel(texts: RepresentationPromptTexts, n: number | string): string {
  return texts.paragraphLabel.replace("{n}", String(n));
}

const escapeRegExp = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");

// "第 3 段 · ", "Paragraph 3 · ", "3단락 · " …: every language's label, spaces optional.
const PARAGRAPH_PREFIX = new RegExp(
  `^(?:${[...new Set(BOOK_LANGUAGES.map((language) => TEXTS[language].paragraphLabel))]
    .map((label) => escapeRegExp(label).replace(/ /g, "\\s*").replace("\\{n\\}", "\\s*\\d+\\s*"))
    .join("|")})\\s*·\\s*`,
  "i",
);

/** A paragraph title without its numbered label ("Paragraph 3 · Layers" → "Layers"). */
export function withoutParagraphLabel(title: string): string {
  return title.replace(PARAGRAPH_PREFIX, "");
}

// Every language's wording of every fixed tag, lower-cased, to the tag's key.
const TAG_KEYS_BY_WORDING = new Map<string, TopicTagKey>(
  BOOK_LANGUAGES.flatMap((language) =>
    TOPIC_TAG_KEYS.map((key) => [TEXTS[language].tags[key].toLowerCase(), key] as [string, TopicTagKey]),
  ),
);

/** The fixed tag a wording stands for in any of the ten languages ("Core Engine" → 核心引擎). */
export function topicTagKey(wording: string): TopicTagKey | null {
  return TAG_KEYS_BY_WORDING.get(wording.trim().toLowerCase()) ?? null;
}

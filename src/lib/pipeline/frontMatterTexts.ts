// Fixed texts of the locally built appendices, one record per book language.

import type { BookLanguage } from "../generation/settings";

interface PrerequisitesTexts {
  header: string;
  lead: (title: string) => string;
  techBackgroundHeader: string;
  techInvolved: (stack: string) => string;
  defaultStack: string;
  howToReadHeader: string;
  depthHints: { beginner: string; maintainer: string; experienced: string };
  bulletInference: string;
  bulletSourceRef: string;
  bulletGlossary: string;
  footerNote: string;
  listDelimiter: string;
}

interface GlossaryTexts {
  header: string;
  intro: string;
  definition: string;
  plainExplanation: string;
  aliasPrefix: string;
  firstAppear: (order: number, title: string) => string;
  coreRole: string;
  sourceSlices: string;
  deepDive: (order: number, title: string) => string;
  listDelimiter: string;
}

export const PREREQUISITES_TEXTS: Record<BookLanguage, PrerequisitesTexts> = {
  "zh-CN": {
    header: "# 阅读前必读",
    lead: (title) => `本书解读 **${title}**。阅读正文前，建议先了解以下背景知识。`,
    techBackgroundHeader: "## 项目技术背景",
    techInvolved: (stack) => `本项目主要涉及：${stack}。`,
    defaultStack: "本项目涉及的技术栈",
    howToReadHeader: "## 如何阅读本书",
    depthHints: {
      beginner: "建议先通读本附录，再按目录顺序阅读各章。",
      maintainer: "若你已熟悉相关领域，可跳过已知小节，按需查阅。",
      experienced: "遇到正文中的陌生概念时，可先回到本附录查阅。",
    },
    bulletInference: "- **〔推断〕** 标记表示 AI 基于代码结构的推断，请结合源码判断",
    bulletSourceRef: "- 正文中的 **📎 源码引用** 可点击查看对应文件与行号",
    bulletGlossary: "- 术语表附录提供各术语的定义与通俗解释",
    footerNote: "> 提示：本附录由 Lanternfly 根据项目技术栈自动生成。重新生成全书时会结合各章内容进一步补充。",
    listDelimiter: "、",
  },
  "zh-TW": {
    header: "# 閱讀前必讀",
    lead: (title) => `本書解讀 **${title}**。閱讀正文前，建議先了解以下背景知識。`,
    techBackgroundHeader: "## 專案技術背景",
    techInvolved: (stack) => `本專案主要涉及：${stack}。`,
    defaultStack: "本專案涉及的技術棧",
    howToReadHeader: "## 如何閱讀本書",
    depthHints: {
      beginner: "建議先通讀本附錄，再按目錄順序閱讀各章。",
      maintainer: "若你已熟悉相關領域，可跳過已知小節，按需查閱。",
      experienced: "遇到正文中的陌生概念時，可先回到本附錄查閱。",
    },
    bulletInference: "- **〔推斷〕** 標記表示 AI 基於程式碼結構的推斷，請結合原始碼判斷",
    bulletSourceRef: "- 正文中的 **📎 原始碼引用** 可點擊查看對應檔案與行號",
    bulletGlossary: "- 術語表附錄提供各術語的定義與通俗解釋",
    footerNote: "> 提示：本附錄由 Lanternfly 根據專案技術棧自動生成。重新生成全書時會結合各章內容進一步補充。",
    listDelimiter: "、",
  },
  "ja-JP": {
    header: "# 読む前に",
    lead: (title) => `本書は **${title}** を詳しく解説します。本文を読む前に、次の背景知識を押さえておくことをおすすめします。`,
    techBackgroundHeader: "## プロジェクトの技術的背景",
    techInvolved: (stack) => `主な技術：${stack}。`,
    defaultStack: "このプロジェクト全体で使われている技術",
    howToReadHeader: "## 本書の読み方",
    depthHints: {
      beginner: "まずこの付録に目を通してから、各章を順に読むことをおすすめします。",
      maintainer: "この分野に慣れている場合は、既知の節を飛ばし、必要に応じて参照してください。",
      experienced: "本文で見慣れない概念に出会ったら、この付録に戻って確認できます。",
    },
    bulletInference: "- **〔推論〕** タグは、コード構造に基づく AI の推論を示します。ソースコードと照らし合わせてください。",
    bulletSourceRef: "- 本文中の **📎 ソースコード参照** をクリックすると、該当ファイルと行番号を表示できます。",
    bulletGlossary: "- 用語集の付録では、主要な用語の定義とわかりやすい説明を提供します。",
    footerNote: "> 注：この付録はプロジェクトの技術スタックに基づき Lanternfly が自動生成したものです。本書を再生成すると、各章の内容を踏まえてさらに充実します。",
    listDelimiter: "、",
  },
  "ko-KR": {
    header: "# 읽기 전에",
    lead: (title) => `이 책은 **${title}**을(를) 깊이 있게 분석합니다. 본문을 읽기 전에 다음 배경 지식을 먼저 익혀 두기를 권합니다.`,
    techBackgroundHeader: "## 프로젝트 기술 배경",
    techInvolved: (stack) => `주요 기술: ${stack}.`,
    defaultStack: "이 프로젝트 전반에 쓰인 기술",
    howToReadHeader: "## 이 책을 읽는 방법",
    depthHints: {
      beginner: "이 부록을 먼저 꼼꼼히 읽은 뒤 각 장을 순서대로 읽기를 권합니다.",
      maintainer: "이 분야에 익숙하다면 아는 절은 건너뛰고 필요한 주제만 찾아보세요.",
      experienced: "본문에서 낯선 개념을 만나면 언제든 이 부록으로 돌아와 확인할 수 있습니다.",
    },
    bulletInference: "- **[추론]** 태그는 코드 구조에 기반한 AI의 추론을 나타냅니다. 소스 코드와 함께 확인하세요.",
    bulletSourceRef: "- 본문의 **📎 소스 코드 참조**를 클릭하면 해당 파일과 줄 번호를 볼 수 있습니다.",
    bulletGlossary: "- 용어집 부록은 핵심 용어의 정의와 쉬운 설명을 제공합니다.",
    footerNote: "> 참고: 이 부록은 프로젝트의 기술 스택을 바탕으로 Lanternfly가 자동 생성했습니다. 책을 다시 생성하면 각 장의 내용을 반영해 더 보완됩니다.",
    listDelimiter: ", ",
  },
  "en-US": {
    header: "# Prerequisites & Reading Guide",
    lead: (title) =>
      `This monograph provides an in-depth analysis of **${title}**. Before diving into the main chapters, we recommend familiarizing yourself with the following background knowledge.`,
    techBackgroundHeader: "## Project Technical Background",
    techInvolved: (stack) => `Key technologies involved: ${stack}.`,
    defaultStack: "the technologies used across this project",
    howToReadHeader: "## How to Read This Book",
    depthHints: {
      beginner: "We suggest reviewing this appendix thoroughly before reading the chapters in order.",
      maintainer: "If you are already familiar with the domain, feel free to skip known sections and consult topics as needed.",
      experienced: "Whenever you encounter unfamiliar concepts in the text, you can refer back to this appendix.",
    },
    bulletInference: "- **[INFERENCE]** tags indicate architectural deductions by AI based on code structure; please verify with the source code.",
    bulletSourceRef: "- **📎 Source Code References** in the text are clickable to view corresponding files and line numbers.",
    bulletGlossary: "- The Glossary appendix provides definitions and intuitive explanations for key terms.",
    footerNote:
      "> Note: This appendix is automatically generated by Lanternfly based on the project's tech stack. Re-generating the book will further refine it with chapter details.",
    listDelimiter: ", ",
  },
  "de-DE": {
    header: "# Voraussetzungen & Leseleitfaden",
    lead: (title) =>
      `Diese Monografie analysiert **${title}** im Detail. Bevor Sie in die Kapitel einsteigen, empfehlen wir, sich mit dem folgenden Hintergrundwissen vertraut zu machen.`,
    techBackgroundHeader: "## Technischer Hintergrund des Projekts",
    techInvolved: (stack) => `Wichtige Technologien: ${stack}.`,
    defaultStack: "die in diesem Projekt verwendeten Technologien",
    howToReadHeader: "## Wie Sie dieses Buch lesen",
    depthHints: {
      beginner: "Lesen Sie zuerst diesen Anhang gründlich und danach die Kapitel der Reihe nach.",
      maintainer: "Wenn Sie das Gebiet bereits kennen, überspringen Sie bekannte Abschnitte und schlagen Sie bei Bedarf nach.",
      experienced: "Wenn Ihnen im Text ein unbekannter Begriff begegnet, können Sie jederzeit in diesem Anhang nachschlagen.",
    },
    bulletInference: "- **[Inferenz]**-Markierungen kennzeichnen Schlussfolgerungen der KI aus der Codestruktur; bitte am Quellcode prüfen.",
    bulletSourceRef: "- **📎 Quellcode-Verweise** im Text sind anklickbar und zeigen die zugehörige Datei mit Zeilennummern.",
    bulletGlossary: "- Der Glossar-Anhang bietet Definitionen und anschauliche Erklärungen der wichtigsten Begriffe.",
    footerNote:
      "> Hinweis: Dieser Anhang wurde von Lanternfly anhand des Technologie-Stacks des Projekts automatisch erstellt. Beim erneuten Erzeugen des Buches wird er mit Details aus den Kapiteln ergänzt.",
    listDelimiter: ", ",
  },
  "fr-FR": {
    header: "# Prérequis et guide de lecture",
    lead: (title) =>
      `Cette monographie analyse en profondeur **${title}**. Avant d'aborder les chapitres, nous vous recommandons de vous familiariser avec les connaissances suivantes.`,
    techBackgroundHeader: "## Contexte technique du projet",
    techInvolved: (stack) => `Technologies principales : ${stack}.`,
    defaultStack: "les technologies utilisées dans ce projet",
    howToReadHeader: "## Comment lire ce livre",
    depthHints: {
      beginner: "Nous vous conseillons de lire attentivement cette annexe avant de parcourir les chapitres dans l'ordre.",
      maintainer: "Si vous connaissez déjà le domaine, passez les sections connues et consultez les sujets au besoin.",
      experienced: "Lorsque vous rencontrez une notion inconnue dans le texte, vous pouvez revenir à cette annexe.",
    },
    bulletInference: "- Les balises **[INFÉRENCE]** signalent des déductions de l'IA fondées sur la structure du code ; vérifiez-les dans le code source.",
    bulletSourceRef: "- Les **📎 références au code source** du texte sont cliquables et affichent le fichier et les numéros de ligne.",
    bulletGlossary: "- L'annexe Glossaire fournit les définitions et des explications intuitives des termes clés.",
    footerNote:
      "> Remarque : cette annexe est générée automatiquement par Lanternfly à partir de la pile technique du projet. Régénérer le livre l'enrichira avec le contenu des chapitres.",
    listDelimiter: ", ",
  },
  "es-ES": {
    header: "# Requisitos previos y guía de lectura",
    lead: (title) =>
      `Esta monografía analiza en profundidad **${title}**. Antes de entrar en los capítulos, le recomendamos familiarizarse con los siguientes conocimientos previos.`,
    techBackgroundHeader: "## Contexto técnico del proyecto",
    techInvolved: (stack) => `Tecnologías principales: ${stack}.`,
    defaultStack: "las tecnologías utilizadas en este proyecto",
    howToReadHeader: "## Cómo leer este libro",
    depthHints: {
      beginner: "Le sugerimos revisar este apéndice a fondo antes de leer los capítulos en orden.",
      maintainer: "Si ya conoce el dominio, puede saltarse las secciones conocidas y consultar los temas según necesite.",
      experienced: "Cuando encuentre conceptos desconocidos en el texto, puede volver a este apéndice.",
    },
    bulletInference: "- Las etiquetas **[INFERENCIA]** indican deducciones de la IA basadas en la estructura del código; verifíquelas en el código fuente.",
    bulletSourceRef: "- Las **📎 referencias al código fuente** del texto se pueden pulsar para ver el archivo y los números de línea.",
    bulletGlossary: "- El apéndice Glosario ofrece definiciones y explicaciones intuitivas de los términos clave.",
    footerNote:
      "> Nota: Lanternfly genera este apéndice automáticamente a partir de la pila tecnológica del proyecto. Al regenerar el libro se completará con detalles de los capítulos.",
    listDelimiter: ", ",
  },
  "pt-BR": {
    header: "# Pré-requisitos e guia de leitura",
    lead: (title) =>
      `Esta monografia analisa em profundidade **${title}**. Antes de mergulhar nos capítulos, recomendamos se familiarizar com os seguintes conhecimentos.`,
    techBackgroundHeader: "## Contexto técnico do projeto",
    techInvolved: (stack) => `Principais tecnologias: ${stack}.`,
    defaultStack: "as tecnologias usadas neste projeto",
    howToReadHeader: "## Como ler este livro",
    depthHints: {
      beginner: "Sugerimos ler este apêndice com atenção antes de seguir os capítulos em ordem.",
      maintainer: "Se você já conhece o domínio, pule as seções conhecidas e consulte os tópicos conforme precisar.",
      experienced: "Ao encontrar conceitos desconhecidos no texto, você pode voltar a este apêndice.",
    },
    bulletInference: "- As marcações **[INFERÊNCIA]** indicam deduções da IA com base na estrutura do código; confira no código-fonte.",
    bulletSourceRef: "- As **📎 referências ao código-fonte** no texto são clicáveis e mostram o arquivo e os números de linha.",
    bulletGlossary: "- O apêndice Glossário traz definições e explicações intuitivas dos termos principais.",
    footerNote:
      "> Observação: este apêndice é gerado automaticamente pelo Lanternfly com base na pilha tecnológica do projeto. Gerar o livro novamente o complementará com detalhes dos capítulos.",
    listDelimiter: ", ",
  },
  "ru-RU": {
    header: "# Перед чтением",
    lead: (title) =>
      `Эта монография подробно разбирает **${title}**. Прежде чем переходить к главам, рекомендуем ознакомиться со следующими базовыми знаниями.`,
    techBackgroundHeader: "## Технический контекст проекта",
    techInvolved: (stack) => `Основные технологии: ${stack}.`,
    defaultStack: "технологии, используемые в этом проекте",
    howToReadHeader: "## Как читать эту книгу",
    depthHints: {
      beginner: "Советуем сначала внимательно прочитать это приложение, а затем главы по порядку.",
      maintainer: "Если вы уже знакомы с предметной областью, пропускайте известные разделы и обращайтесь к темам по мере необходимости.",
      experienced: "Встретив в тексте незнакомое понятие, вы всегда можете вернуться к этому приложению.",
    },
    bulletInference: "- Метки **[ВЫВОД]** обозначают выводы ИИ на основе структуры кода; сверяйте их с исходным кодом.",
    bulletSourceRef: "- **📎 Ссылки на исходный код** в тексте кликабельны и показывают файл и номера строк.",
    bulletGlossary: "- Приложение «Глоссарий» содержит определения и понятные объяснения ключевых терминов.",
    footerNote:
      "> Примечание: это приложение автоматически создано Lanternfly на основе технологического стека проекта. При повторной генерации книги оно будет дополнено сведениями из глав.",
    listDelimiter: ", ",
  },
};

export const GLOSSARY_TEXTS: Record<BookLanguage, GlossaryTexts> = {
  "zh-CN": {
    header: "# 术语表",
    intro: "本书关键术语如下。每个术语包含**定义**（准确表述）和**通俗理解**（类比或例子），方便不同背景的读者快速上手。",
    definition: "**定义**",
    plainExplanation: "**通俗理解**",
    aliasPrefix: "别名：",
    firstAppear: (order, title) => `*首次出现：第 ${order} 章 ${title}*`,
    coreRole: "**核心定位与要点**",
    sourceSlices: "**涉及核心源码切片**",
    deepDive: (order, title) => `*详见专著深度解析：第 ${order} 章 ${title}*`,
    listDelimiter: "、",
  },
  "zh-TW": {
    header: "# 術語表",
    intro: "本書關鍵術語如下。每個術語包含**定義**（準確表述）和**通俗理解**（類比或例子），方便不同背景的讀者快速上手。",
    definition: "**定義**",
    plainExplanation: "**通俗理解**",
    aliasPrefix: "別名：",
    firstAppear: (order, title) => `*首次出現：第 ${order} 章 ${title}*`,
    coreRole: "**核心定位與要點**",
    sourceSlices: "**涉及核心原始碼切片**",
    deepDive: (order, title) => `*詳見專著深度解析：第 ${order} 章 ${title}*`,
    listDelimiter: "、",
  },
  "ja-JP": {
    header: "# 用語集",
    intro: "本書で使われる主要な用語を以下に示します。各用語には正確な**定義**と、直感的な**わかりやすい説明**があり、さまざまな背景の読者に役立ちます。",
    definition: "**定義**",
    plainExplanation: "**わかりやすい説明**",
    aliasPrefix: "別名：",
    firstAppear: (order, title) => `*初出：第${order}章 ${title}*`,
    coreRole: "**中心的な役割と要点**",
    sourceSlices: "**関係する主要なソースコード**",
    deepDive: (order, title) => `*詳しい解説：第${order}章 ${title}*`,
    listDelimiter: "、",
  },
  "ko-KR": {
    header: "# 용어집",
    intro: "이 책에서 쓰이는 핵심 용어는 다음과 같습니다. 각 용어에는 정확한 **정의**와 직관적인 **쉬운 설명**이 있어 다양한 배경의 독자에게 도움이 됩니다.",
    definition: "**정의**",
    plainExplanation: "**쉬운 설명**",
    aliasPrefix: "별칭: ",
    firstAppear: (order, title) => `*처음 등장: ${order}장 ${title}*`,
    coreRole: "**핵심 역할과 요점**",
    sourceSlices: "**관련 핵심 소스 코드**",
    deepDive: (order, title) => `*자세한 분석: ${order}장 ${title}*`,
    listDelimiter: ", ",
  },
  "en-US": {
    header: "# Glossary",
    intro:
      "Key terms used throughout this book are listed below. Each term includes a formal **definition** and an intuitive **plain explanation** to facilitate readers of different backgrounds.",
    definition: "**Definition**",
    plainExplanation: "**Plain Explanation**",
    aliasPrefix: "Aliases: ",
    firstAppear: (order, title) => `*First appeared: Chapter ${order} ${title}*`,
    coreRole: "**Core Role & Key Takeaways**",
    sourceSlices: "**Key Source Slices Involved**",
    deepDive: (order, title) => `*See in-depth chapter analysis: Chapter ${order} ${title}*`,
    listDelimiter: ", ",
  },
  "de-DE": {
    header: "# Glossar",
    intro:
      "Die wichtigsten Begriffe dieses Buches sind unten aufgeführt. Jeder Begriff hat eine formale **Definition** und eine anschauliche **einfache Erklärung** für Leser mit unterschiedlichem Hintergrund.",
    definition: "**Definition**",
    plainExplanation: "**Einfache Erklärung**",
    aliasPrefix: "Aliase: ",
    firstAppear: (order, title) => `*Erstmals in: Kapitel ${order} ${title}*`,
    coreRole: "**Kernrolle & wichtigste Punkte**",
    sourceSlices: "**Beteiligte Quellcode-Ausschnitte**",
    deepDive: (order, title) => `*Ausführliche Analyse: Kapitel ${order} ${title}*`,
    listDelimiter: ", ",
  },
  "fr-FR": {
    header: "# Glossaire",
    intro:
      "Les termes clés de ce livre sont listés ci-dessous. Chacun comprend une **définition** formelle et une **explication simple** pour les lecteurs de tous horizons.",
    definition: "**Définition**",
    plainExplanation: "**Explication simple**",
    aliasPrefix: "Alias : ",
    firstAppear: (order, title) => `*Première apparition : chapitre ${order} ${title}*`,
    coreRole: "**Rôle central et points clés**",
    sourceSlices: "**Extraits de code source concernés**",
    deepDive: (order, title) => `*Analyse détaillée : chapitre ${order} ${title}*`,
    listDelimiter: ", ",
  },
  "es-ES": {
    header: "# Glosario",
    intro:
      "A continuación se enumeran los términos clave del libro. Cada término incluye una **definición** formal y una **explicación sencilla** para lectores de distintos perfiles.",
    definition: "**Definición**",
    plainExplanation: "**Explicación sencilla**",
    aliasPrefix: "Alias: ",
    firstAppear: (order, title) => `*Primera aparición: capítulo ${order} ${title}*`,
    coreRole: "**Función central y puntos clave**",
    sourceSlices: "**Fragmentos de código fuente implicados**",
    deepDive: (order, title) => `*Análisis detallado: capítulo ${order} ${title}*`,
    listDelimiter: ", ",
  },
  "pt-BR": {
    header: "# Glossário",
    intro:
      "Os termos principais do livro estão listados abaixo. Cada termo traz uma **definição** formal e uma **explicação simples** para leitores de diferentes perfis.",
    definition: "**Definição**",
    plainExplanation: "**Explicação simples**",
    aliasPrefix: "Apelidos: ",
    firstAppear: (order, title) => `*Primeira aparição: capítulo ${order} ${title}*`,
    coreRole: "**Papel central e pontos principais**",
    sourceSlices: "**Trechos de código-fonte envolvidos**",
    deepDive: (order, title) => `*Análise detalhada: capítulo ${order} ${title}*`,
    listDelimiter: ", ",
  },
  "ru-RU": {
    header: "# Глоссарий",
    intro:
      "Ниже перечислены ключевые термины книги. У каждого термина есть строгое **определение** и **простое объяснение** для читателей с разной подготовкой.",
    definition: "**Определение**",
    plainExplanation: "**Простое объяснение**",
    aliasPrefix: "Синонимы: ",
    firstAppear: (order, title) => `*Впервые: глава ${order} ${title}*`,
    coreRole: "**Основная роль и ключевые моменты**",
    sourceSlices: "**Связанные фрагменты исходного кода**",
    deepDive: (order, title) => `*Подробный разбор: глава ${order} ${title}*`,
    listDelimiter: ", ",
  },
};

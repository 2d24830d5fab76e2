export * from "./identifiers";
export * from "./captchaGeometry";
export * from "./feedbackRules";
export * from "./githubSignIn";
export * from "./devCode";
export * from "./contacts";
export * from "./accountStore";
export * from "./connectFailure";

// Types of the stand-in account service (accountServer.mjs).

export declare const STAND_IN_DEV_CODE: string;
export declare const STAND_IN_PASSWORD: string;

export interface AccountRequest {
  method: string;
  path: string;
  body: any;
  bearer: string | null;
}

export interface AccountServiceState {
  devMode: boolean;
  user: Record<string, unknown>;
  update: Record<string, unknown> | null;
  failStats: boolean;
  failCrash: boolean;
  feedbackError: string | null;
  captchaVerifyReply: Record<string, unknown> | null;
  challenge: { challenge_id: string; target_x: number; notch_y: number; bg_theme: number };
  sessions: Map<string, Record<string, unknown>>;
  issued: number;
}

export interface AccountService {
  readonly origin: string;
  readonly requests: AccountRequest[];
  readonly state: AccountServiceState;
  to(path: string): AccountRequest[];
  completeOAuth(sessionId: string, nickname?: string): void;
  stop(): Promise<void>;
}

export declare function startAccountService(options?: { devMode?: boolean; user?: Record<string, unknown> }): Promise<AccountService>;

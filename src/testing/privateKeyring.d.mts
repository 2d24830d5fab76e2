// Types of the private bus and keyring (privateKeyring.mjs).

export interface PrivateKeyring {
  /** The bus address, for DBUS_SESSION_BUS_ADDRESS. */
  address: string;
  stop(): void;
}

export declare function startPrivateKeyring(root: string): Promise<PrivateKeyring | undefined>;

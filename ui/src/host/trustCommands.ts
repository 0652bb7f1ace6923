// The host's trust commands: the devices this desktop paired, the message admission that decides
// whether a phone message runs, the signature switch, and the project folders this desktop serves.
import { invoke } from "./bridge";

export interface PairedDevice {
  id: string;
  name: string;
  os: string;
  publicKey: string;
  keyId: string;
  fingerprint: string;
  pairedAt: number;
}

export interface DeviceKeyInfo {
  keyId: string;
  fingerprint: string;
}

export const pairDevice = (id: string, name: string, os: string, publicKey: string): Promise<PairedDevice> =>
  invoke<PairedDevice>("pair_device", { id, name, os, publicKey });
export const listPairedDevices = (): Promise<PairedDevice[]> => invoke<PairedDevice[]>("list_paired_devices");
export const removePairedDevice = (id: string): Promise<boolean> => invoke<boolean>("remove_paired_device", { id });
/** Refuses a key that is not an ECDSA P-256 public key. */
export const describeDeviceKey = (publicKey: string): Promise<DeviceKeyInfo> =>
  invoke<DeviceKeyInfo>("describe_device_key", { publicKey });

export interface MessageToAdmit {
  projectId: string;
  messageId: string;
  text: string;
  attachmentPath: string;
  serverTime: number;
  deviceId?: string;
  signedAt?: number;
  signature?: string;
}

/** Why a message did not run ("signed" and "unsigned-allowed" run). */
export type AdmissionReason = "signed" | "unsigned-allowed" | "not-signed" | "unknown-device" | "bad-signature" | "stale" | "replayed";

export interface Admission {
  run: boolean;
  reason: AdmissionReason;
  deviceName?: string;
}

/** Claims the message id as it admits, so the same message never runs twice. */
export const admitDeviceMessage = (message: MessageToAdmit): Promise<Admission> =>
  invoke<Admission>("admit_device_message", { ...message });

export const getSignatureRequirement = (): Promise<{ required: boolean }> => invoke("get_signature_requirement");
export const setSignatureRequirement = (required: boolean): Promise<{ required: boolean }> =>
  invoke("set_signature_requirement", { required });

export const adoptProject = (projectId: string, path: string): Promise<null> => invoke<null>("adopt_project", { projectId, path });
export const isProjectAdopted = (projectId: string, path: string): Promise<boolean> =>
  invoke<boolean>("is_project_adopted", { projectId, path });

export interface ProjectRequest {
  projectId: string;
  path: string;
  serverTime: number;
  deviceId: string;
  signedAt: number;
  signature: string;
}
export const admitProjectRequest = (request: ProjectRequest): Promise<{ adopted: boolean; reason: string; deviceName?: string }> =>
  invoke("admit_project_request", { ...request });

/** A paired device's signature, or this desktop's own seal (`deviceId` "desktop"). */
export interface ItemSignature {
  deviceId?: string;
  signedAt?: number;
  signature?: string;
}

export interface ScheduleToAdmit extends ItemSignature {
  projectId: string;
  scheduleId: string;
  message: string;
  scheduledAt: number;
  permissionMode: string;
}

export interface AlertToAdmit extends ItemSignature {
  alertId: string;
  desktopId: string;
  message: string;
  model: string;
}

/** `reason` "signed" or "desktop" (this desktop's seal) when it runs, else why not. */
export interface ItemAdmission {
  run: boolean;
  reason: string;
  deviceName?: string;
}

/** A schedule that runs is claimed first, so it never runs twice. */
export const admitSchedule = (schedule: ScheduleToAdmit): Promise<ItemAdmission> => invoke<ItemAdmission>("admit_schedule", { ...schedule });
export const admitAlert = (alert: AlertToAdmit): Promise<ItemAdmission> => invoke<ItemAdmission>("admit_alert", { ...alert });

type Seal = Required<ItemSignature>;
/** This desktop's seal for a schedule made by the person at the desktop. */
export const sealSchedule = (schedule: Omit<ScheduleToAdmit, keyof ItemSignature>): Promise<Seal> => invoke<Seal>("seal_schedule", { ...schedule });
export const sealAlert = (alert: Omit<AlertToAdmit, keyof ItemSignature>): Promise<Seal> => invoke<Seal>("seal_alert", { ...alert });

/** Whether a phone's answer to a permission request carries a paired device's signature over it. */
export const admitPermissionAnswer = (fields: Record<string, unknown>): Promise<{ act: boolean; reason: string; deviceName?: string }> =>
  invoke("admit_permission_answer", fields);

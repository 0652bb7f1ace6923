// Cloud paths of one user's desktop records and request documents.
export const desktopPath = (uid: string, desktopId: string): string => `users/${uid}/desktops/${desktopId}`;
export const updateRequestPath = (uid: string, desktopId: string): string =>
  `${desktopPath(uid, desktopId)}/state/updateRequest`;
export const updateStatusPath = (uid: string, desktopId: string): string =>
  `${desktopPath(uid, desktopId)}/state/updateStatus`;
export const userSettingPath = (uid: string, name: "usageRequest" | "usageData" | "updateStatus" | "usageAlert"): string =>
  `users/${uid}/settings/${name}`;

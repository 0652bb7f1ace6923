// Deployment settings the page needs: the product web site (continue address of account e-mails, the
// download page). The host may name it; otherwise the build's value holds.
declare const __VEXLO_SITE_URL__: string;

let siteUrl: string = typeof __VEXLO_SITE_URL__ === "string" ? __VEXLO_SITE_URL__ : "https://vexlo.app";

export function setSiteUrl(url: string | undefined): void {
  if (url) siteUrl = url;
}

export function productSiteUrl(): string {
  return siteUrl.replace(/\/+$/, "");
}

export function emailActionUrl(): string {
  return `${productSiteUrl()}/auth/action`;
}

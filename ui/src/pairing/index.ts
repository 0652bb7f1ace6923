// Pairing and trusted devices plug into the sign-in sequence here.
import "./devices.css";
import { installHooks } from "../app/hooks";
import { startPairingListener } from "./pairingListener";
import { startTrustedDevicesListener } from "./trustedDevices";

installHooks({ startPairingListener, startTrustedDevicesListener });

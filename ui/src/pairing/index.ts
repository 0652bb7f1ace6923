// Pairing and trusted devices plug into the sign-in sequence here.
import "./devices.css";
import { installSessionHooks } from "../app/sessionHooks";
import { startPairingListener } from "./pairingListener";
import { startTrustedDevicesListener } from "./trustedDevices";

installSessionHooks({ startPairingListener, startTrustedDevicesListener });

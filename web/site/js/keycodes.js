// The PC's key numbers (SCAN.F1 is ScanF1 of platform/keys.h), filled in
// from that one table when the page is built.
export const SCAN = JSON.parse('@WEEG_KEYS_SCAN@');
export const BYTE = JSON.parse('@WEEG_KEYS_BYTE@');

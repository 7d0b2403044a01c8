// "Wie wacht het langst": the live page's order of its tiles, kept apart
// from the page so that it is tested without a browser or a live stream.

// Since when a pupil waits, by the teacher's choice (the select's values).
export const SINCE = {
  toets: 'quietMs',        // their last key
  herstel: 'recoveredMs',  // their last right step after a wrong one
  hulp: 'helpMs',          // "heeft hulp nodig" came
};

// How long a tile's pupil has waited, ageMs after the tile came; -1 when
// they do not wait by that measure (not at work, never wrong, no help).
export function waitedMs(tile, since, ageMs, help) {
  if (!tile || !tile.live) return -1;
  const field = SINCE[since];
  if (!field) return -1;
  let ms = tile[field];
  // A help the teacher's other rule raised has no moment of its own yet.
  if (since === 'hulp' && help && !(ms >= 0)) ms = 0;
  if (since === 'hulp' && !help) return -1;
  if (typeof ms !== 'number' || ms < 0) return -1;
  return ms + Math.max(0, ageMs);
}

// The pupils in the order to show. rows: { pupil, tile, ageMs, help } in the
// page's own order (by name), which "naam" keeps and which breaks ties.
// Who needs help comes first, then who has waited longest, then who does
// not wait by this measure.
export function queueOrder(rows, since) {
  const place = new Map(rows.map((r, i) => [r.pupil, i]));
  if (!SINCE[since]) return rows.map((r) => r.pupil);
  const keyed = rows.map((r) => ({ pupil: r.pupil, help: r.help ? 1 : 0, waited: waitedMs(r.tile, since, r.ageMs, r.help) }));
  keyed.sort((a, b) => (b.help - a.help) || (b.waited - a.waited) || (place.get(a.pupil) - place.get(b.pupil)));
  return keyed.map((k) => k.pupil);
}

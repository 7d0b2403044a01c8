// Plays the speaker's samples, rendered on the page, at the context frames
// they were made for; frames nobody rendered are silence.
class WeegSpeaker extends AudioWorkletProcessor {
  constructor() {
    super();
    this.chunks = [];  // {start, samples}, in order
    this.sounded = 0;  // frames played that were not silent, told to the page
    this.late = 0;  // sounding frames that came after their time
    this.port.onmessage = (e) => {
      const chunk = e.data;
      for (let f = chunk.start; f < Math.min(currentFrame, chunk.start + chunk.samples.length); ++f) {
        if (chunk.samples[f - chunk.start] !== 0) ++this.late;
      }
      this.chunks.push(chunk);
    };
  }

  process(inputs, outputs) {
    const out = outputs[0][0];
    const first = currentFrame;
    const end = first + out.length;
    out.fill(0);
    let done = false;
    while (this.chunks.length && this.chunks[0].start + this.chunks[0].samples.length <= first) {
      this.chunks.shift();
      done = true;
    }
    for (const chunk of this.chunks) {
      if (chunk.start >= end) break;
      const from = Math.max(first, chunk.start);
      const to = Math.min(end, chunk.start + chunk.samples.length);
      for (let f = from; f < to; ++f) out[f - first] = chunk.samples[f - chunk.start];
    }
    let loud = 0;
    for (let i = 0; i < out.length; ++i) if (out[i] !== 0) ++loud;
    // With the frame played up to, so that the page knows when a chunk
    // has been heard whole (or skipped, when this thread came late).
    if (loud || done) {
      this.sounded += loud;
      this.port.postMessage({ sounded: this.sounded, late: this.late, playedUntil: end });
    }
    return true;
  }
}
registerProcessor('weeg-speaker', WeegSpeaker);

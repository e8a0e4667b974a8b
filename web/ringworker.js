// The page's ring of the last output frames, in a worker of its own: framering.js
// hands each frame over and asks for frames back.
//   in:  { count, pixels } first, then any of
//        { keep: n, rgba: ArrayBuffer }  out: { spent: the same buffer } for reuse
//        { keep: n, frame }              a frame the page made compact itself
//        { id, first, last }             out: { id, frames: [{ palette, data }] }
//        { id, rgba: n }                 out: { id, rgba: ArrayBuffer or null }
//        { id, bytes: true }             out: { id, bytes }
'use strict';

importScripts('framering.js');

let ring = null;
let pixels = 0;

onmessage = ({ data }) => {
  if (!ring) {
    pixels = data.pixels;
    ring = self.velkFrameRing.create(data.count, pixels);
    return;
  }
  if (data.keep !== undefined && data.frame) {
    ring.put(data.keep, data.frame);
  } else if (data.keep !== undefined) {
    ring.keep(data.keep, new Uint8Array(data.rgba));
    postMessage({ spent: data.rgba }, [data.rgba]);
  } else if (data.first !== undefined) {
    const frames = [];
    for (let n = data.first; n <= data.last; ++n) {
      const frame = ring.compact(n);
      if (frame) frames.push(frame);
    }
    postMessage({ id: data.id, frames }, frames.flatMap(self.velkFrameRing.transfers));
  } else if (data.rgba !== undefined) {
    const rgba = new Uint8Array(pixels * 4);
    const held = ring.rgba(data.rgba, rgba);
    postMessage({ id: data.id, rgba: held ? rgba.buffer : null }, held ? [rgba.buffer] : []);
  } else {
    postMessage({ id: data.id, bytes: ring.bytes() });
  }
};

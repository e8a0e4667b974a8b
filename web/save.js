// Save picture and Save GIF: the show's own output frames, kept by course.js as they
// fall due on the show's clock, written as files. The picture is the last output
// frame as a PNG enlarged by a whole scale, every show pixel a sharp square; the GIF
// holds the last 10 seconds, or the frames from the link's at on, made in a worker
// (gifworker.js) while the show goes on.
'use strict';

(() => {
  const course = window.velkCourse;
  if (!course) return;
  const pictureScale = 4;   // 1024 x 1024, the capture tool's scale for its videos
  const gifDelay = 4;       // hundredths of a second a frame: 40 ms, 25 frames a second

  function results() {
    return window.velkResults;
  }

  // Offers the bytes as a file download.
  function download(blob, name) {
    const link = document.createElement('a');
    link.href = URL.createObjectURL(blob);
    link.download = name;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 10000);
  }

  // RGBA bytes of 256 x 256 enlarged `scale` times, nearest neighbour, opaque.
  function enlarged(rgba, scale) {
    const size = 256 * scale;
    const from = new Uint32Array(rgba.buffer, rgba.byteOffset, 256 * 256);
    const to = new Uint32Array(size * size);
    const opaque = 0xFF000000;  // the alpha byte of a pixel read as a little-endian word
    for (let y = 0; y < size; ++y) {
      const row = Math.floor(y / scale) * 256;
      for (let x = 0; x < size; ++x) to[y * size + x] = from[row + Math.floor(x / scale)] | opaque;
    }
    return new ImageData(new Uint8ClampedArray(to.buffer), size, size);
  }

  async function savePicture() {
    const frame = course.lastFrame();
    const rgba = await course.frameBytes(frame).catch(() => null);
    if (!rgba) return;
    const canvas = document.createElement('canvas');
    canvas.width = canvas.height = 256 * pictureScale;
    canvas.getContext('2d').putImageData(enlarged(rgba, pictureScale), 0, 0);
    const name = `velk7130-frame-${frame}.png`;
    canvas.toBlob(blob => {
      results().saved = { ...results().saved, png: { frame, name, scale: pictureScale } };
      download(blob, name);
    }, 'image/png');
  }

  // The GIF of the kept frames, encoded in the worker; the button shows its progress.
  let making = false;
  async function saveGif(button) {
    if (making) return;
    making = true;
    const started = performance.now();
    const first = course.firstKept();
    const last = course.lastFrame();
    const label = button.textContent;
    // A failure shows on the button for a few seconds, its reason in the button's title.
    const failed = reason => {
      making = false;
      results().saved = { ...results().saved, gifError: reason };
      button.title = `The GIF could not be made: ${reason}`;
      button.textContent = 'GIF failed';
      setTimeout(() => { button.textContent = label; }, 4000);
    };
    // The frames as the ring keeps them (a palette and a byte a pixel, or packed RGB),
    // copies handed over whole; the GIF worker expands them one at a time.
    let frames;
    let worker;
    try {
      frames = await course.compactFrames(first, last);
      worker = new Worker('gifworker.js');
    } catch (error) {
      failed(error.message);
      return;
    }
    if (frames.length === 0) {
      making = false;
      return;
    }
    const finish = () => {
      worker.terminate();
      making = false;
      button.textContent = label;
    };
    worker.onmessage = ({ data }) => {
      if (data.progress !== undefined) {
        button.textContent = `GIF ${Math.round(data.progress * 100)} %`;
        return;
      }
      const name = `velk7130-frames-${first}-${last}.gif`;
      const ms = performance.now() - started;
      results().saved = { ...results().saved,
        gif: { first, last, frames: frames.length, bytes: data.gif.byteLength, ms, name } };
      download(new Blob([data.gif], { type: 'image/gif' }), name);
      finish();
    };
    worker.onerror = event => {
      event.preventDefault();
      finish();
      failed(event.message || 'gifworker.js did not arrive');
    };
    button.textContent = 'GIF 0 %';
    worker.postMessage({ width: 256, height: 256, delay: gifDelay, frames }, frames.flatMap(velkFrameRing.transfers));
  }

  course.toolButton('Save picture', 'Save the picture now as a PNG file', savePicture);
  course.toolButton('Save GIF', 'Save the last 10 seconds (or from the link\'s moment on) as a GIF', saveGif);
})();

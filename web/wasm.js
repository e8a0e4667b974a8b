// Fetches and starts velk7130.wasm for the page (as Module.instantiateWasm), so that
// each way it can fail has its own sentence: a file that did not arrive is named, and
// only a browser without WebAssembly SIMD is blamed on the browser.
'use strict';

window.velkInstantiate = fail => (imports, receive) => {
  // A tiny module that uses a SIMD instruction: whether this browser runs WebAssembly SIMD.
  const simdProbe = new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3, 2, 1, 0,
    10, 10, 1, 8, 0, 65, 0, 253, 15, 253, 98, 11]);
  const file = 'velk7130.wasm';
  fetch(file, { credentials: 'same-origin' }).catch(() => {
    throw new Error(`The show could not be loaded: ${file} did not arrive (the network failed). Reloading may help.`);
  }).then(response => {
    if (!response.ok) {
      throw new Error(`The show could not be loaded: ${file} did not arrive (the server answered ${response.status}).`);
    }
    const streaming = response.headers.get('Content-Type') === 'application/wasm' && WebAssembly.instantiateStreaming;
    const started = streaming ? WebAssembly.instantiateStreaming(response, imports) :
      response.arrayBuffer().then(bytes => WebAssembly.instantiate(bytes, imports));
    return started.catch(reason => {
      if (!WebAssembly.validate(simdProbe)) {
        throw new Error('This browser cannot play the show: it does not run WebAssembly SIMD, which a current browser does.');
      }
      throw new Error(`The show could not be loaded: ${file} arrived damaged or is not the show's (${reason.message}).`);
    });
  }).then(result => receive(result.instance), error => fail(error.message));
  return {};
};

// The upload link's page: the sender names themselves, picks a film, and the film goes to the
// team in chunks through the video service's resumable upload protocol (PUT with Content-Range;
// "bytes */<size>" asks how much the server holds, which a 308 answers in its Range field).
// The upload's address is kept in localStorage under the link's token and the file's name, size
// and modification time, so that choosing the same file again after the page closed goes on
// where the server stands. Every text is set as text, never as HTML.
'use strict';

(() => {
  const page = document.getElementById('upload-page');
  if (!page) {
    // An upload link as the app hands it out, "<address>/#/upload/<token>": on to its page.
    const linked = /^#\/upload\/([A-Za-z0-9]+)$/.exec(location.hash);
    if (linked && document.getElementById('link-router')) {
      location.replace('/upload/' + linked[1]);
    }
    return;
  }
  const kRetries = 5;
  const kChunkTimeoutMs = 120000;
  const kMaxNameLength = 80;
  const chunkBytes = Number(page.dataset.chunkBytes) > 0 ? Number(page.dataset.chunkBytes) : 8 * 1024 * 1024;
  const token = decodeURIComponent(location.pathname.replace(/^\/upload\//, '').replace(/\/+$/, ''));

  const byId = (id) => document.getElementById(id);
  const nameInput = byId('uploader-name');
  const fileInput = byId('film-file');
  const startButton = byId('start-upload');
  const retryButton = byId('retry-upload');
  const formRule = byId('form-rule');
  const progressBar = byId('progress');
  const progressVerb = byId('progress-verb');
  const progressFile = byId('progress-file');
  const progressText = byId('progress-text');
  const progressSender = byId('progress-sender');
  const doneText = byId('done-text');
  const errorText = byId('error-text');
  const teamName = byId('team-name').textContent;
  const panels = {
    ready: byId('ready-panel'),
    uploading: byId('progress-panel'),
    done: byId('done-panel'),
    failed: byId('error-panel'),
  };

  class UploadError extends Error {
    constructor(kind, message) {
      super(message);
      this.kind = kind;
    }
  }

  const refusals = {
    'link-expired': 'This upload link has expired. Ask the coach who sent it for a new link.',
    'link-revoked': 'This upload link was turned off. Ask the coach who sent it for a new link.',
    'link-invalid': 'This upload link doesn\u2019t work. Ask the coach who sent it for a new link.',
    'file-too-large': 'This file is too large to send through an upload link.',
    'storage-cap-reached': 'The team\u2019s film storage is full. Ask the coach to make room, then try again.',
    'server-disk-full': 'The server is out of room for film right now. Try again later.',
    'uploaderName-invalid': 'Enter your name: at most 80 characters, on one line.',
    'fileName-invalid': 'This file\u2019s name can\u2019t be used. Rename the file and choose it again.',
    'sizeBytes-invalid': 'This file is empty.',
  };

  function show(state) {
    for (const [name, panel] of Object.entries(panels)) {
      panel.hidden = name !== state;
    }
    page.dataset.state = state;
  }

  function megabytes(bytes) {
    return (bytes / (1024 * 1024)).toFixed(bytes < 10 * 1024 * 1024 ? 1 : 0) + ' MB';
  }

  function showProgress(sentBytes, totalBytes) {
    const share = totalBytes > 0 ? Math.min(1, sentBytes / totalBytes) : 0;
    progressBar.value = Math.floor(share * 1000);
    progressText.textContent = megabytes(sentBytes) + ' of ' + megabytes(totalBytes) + ' \u00b7 ' +
      Math.floor(share * 100) + '%';
    page.dataset.sentBytes = String(sentBytes);
  }

  // The server's protocol tags every value with its kind.
  function tagged(value) {
    return Number.isInteger(value) ? {integer: String(value)} : {string: String(value)};
  }

  function untagged(value) {
    if (value === null || typeof value !== 'object') {
      return undefined;
    }
    if ('string' in value) {
      return value.string;
    }
    if ('integer' in value) {
      return Number(value.integer);
    }
    if ('double' in value) {
      return value.double;
    }
    if ('boolean' in value) {
      return value.boolean;
    }
    return undefined;
  }

  async function callFunction(name, data) {
    const fields = {};
    for (const [key, value] of Object.entries(data)) {
      fields[key] = tagged(value);
    }
    let response;
    try {
      response = await fetch('/v1/functions/' + name, {
        method: 'POST',
        headers: {'Content-Type': 'application/json'},
        body: JSON.stringify({data: fields}),
        credentials: 'omit',
        cache: 'no-store',
      });
    } catch (error) {
      throw new UploadError('network', 'The server could not be reached. Check the connection and try again.');
    }
    let body = null;
    try {
      body = await response.json();
    } catch (error) {
      body = null;
    }
    if (!response.ok || body === null || typeof body.result !== 'object') {
      const reason = body && typeof body.message === 'string' ? body.message : '';
      throw new UploadError('refused', refusals[reason] ||
        'The upload could not be started' + (reason ? ' (' + reason + ').' : '.'));
    }
    const result = {};
    for (const [key, value] of Object.entries(body.result)) {
      result[key] = untagged(value);
    }
    return result;
  }

  // The bytes the server holds by a Range field "bytes=0-<last>" (none: nothing held).
  function heldBytes(rangeField) {
    const match = /^bytes=0-(\d+)$/.exec((rangeField || '').trim());
    return match ? Number(match[1]) + 1 : 0;
  }

  // One PUT to the upload address; `body` null asks for the held bytes.
  function put(address, contentRange, body, onSent) {
    return new Promise((resolve, reject) => {
      const request = new XMLHttpRequest();
      request.open('PUT', address);
      request.timeout = kChunkTimeoutMs;
      request.setRequestHeader('Content-Range', contentRange);
      if (onSent && body !== null) {
        request.upload.onprogress = (event) => onSent(event.loaded);
      }
      request.onload = () => resolve({status: request.status, held: heldBytes(request.getResponseHeader('Range'))});
      request.onerror = () => reject(new UploadError('network', 'The connection to the server was lost.'));
      request.ontimeout = () => reject(new UploadError('network', 'The server stopped answering.'));
      request.send(body);
    });
  }

  function askHeld(address, totalBytes) {
    return put(address, 'bytes */' + totalBytes, null, null);
  }

  function pause(ms) {
    return new Promise((resolve) => setTimeout(resolve, ms));
  }

  function isWhole(status) {
    return status === 200 || status === 201;
  }

  // Sends the file from `offset` on; resolves once the server holds all of it.
  async function sendFrom(address, file, offset) {
    let failures = 0;
    // Waits longer after each failure in a row, then asks what the server holds.
    const retry = async (error) => {
      for (;;) {
        failures += 1;
        if (failures > kRetries) {
          throw error;
        }
        progressVerb.textContent = 'Reconnecting \u2026';
        await pause(Math.min(16000, 1000 * 2 ** (failures - 1)));
        try {
          const state = await askHeld(address, file.size);
          progressVerb.textContent = 'Uploading';
          return state;
        } catch (again) {
          if (again.kind !== 'network') {
            throw again;
          }
        }
      }
    };
    for (;;) {
      const last = Math.min(offset + chunkBytes, file.size) - 1;
      let answer;
      try {
        answer = await put(address, 'bytes ' + offset + '-' + last + '/' + file.size, file.slice(offset, last + 1),
          (sent) => showProgress(offset + sent, file.size));
      } catch (error) {
        if (error.kind !== 'network') {
          throw error;
        }
        answer = await retry(error);
      }
      while (answer.status === 409 || answer.status >= 500) {
        answer = await retry(new UploadError('busy', 'The server could not take the film right now (' +
          answer.status + '). Try again in a moment.'));
      }
      if (isWhole(answer.status)) {
        showProgress(file.size, file.size);
        return;
      }
      if (answer.status === 308 || answer.status === 416) {
        if (answer.held > offset) {
          failures = 0;
        }
        offset = answer.held;
        showProgress(offset, file.size);
        continue;
      }
      if (answer.status === 404) {
        throw new UploadError('gone', 'The server no longer holds this upload. Try again to start it anew.');
      }
      if (answer.status === 413) {
        throw new UploadError('refused', 'The file is larger than announced. Choose it again and retry.');
      }
      throw new UploadError('refused', 'The server refused a piece of the film (' + answer.status + ').');
    }
  }

  function storageKey(file) {
    return 'gridwright-upload/' + token + '/' + JSON.stringify([file.name, file.size, file.lastModified]);
  }

  function remembered(key) {
    try {
      const value = JSON.parse(localStorage.getItem(key) || 'null');
      return value && typeof value.address === 'string' ? value : null;
    } catch (error) {
      return null;
    }
  }

  function remember(key, value) {
    try {
      localStorage.setItem(key, JSON.stringify(value));
    } catch (error) {
      // Without storage the upload still runs; it only cannot resume after the page closes.
    }
  }

  function forget(key) {
    try {
      localStorage.removeItem(key);
    } catch (error) {
      // Nothing kept.
    }
  }

  // The upload address on this page's own origin (the server may name its public address).
  function sameOrigin(address) {
    const url = new URL(address, location.href);
    return url.pathname + url.search;
  }

  function checkedForm() {
    const name = nameInput.value.trim();
    const file = fileInput.files && fileInput.files[0];
    if (name === '') {
      return {rule: 'Enter your name, so that the coaches know who sent the film.'};
    }
    if (name.length > kMaxNameLength || /[\u0000-\u001f\u007f\u2028\u2029]/.test(name)) {
      return {rule: refusals['uploaderName-invalid']};
    }
    if (!file) {
      return {rule: 'Choose the film to send.'};
    }
    if (file.size === 0) {
      return {rule: 'This file is empty.'};
    }
    return {name, file};
  }

  let running = false;

  async function upload() {
    if (running) {
      return;
    }
    const form = checkedForm();
    formRule.textContent = form.rule || '';
    if (form.rule) {
      return;
    }
    running = true;
    startButton.disabled = true;
    retryButton.disabled = true;
    const {name, file} = form;
    const key = storageKey(file);
    progressFile.textContent = file.name;
    progressVerb.textContent = 'Uploading';
    progressSender.textContent = 'From ' + name;
    showProgress(0, file.size);
    show('uploading');
    try {
      let kept = remembered(key);
      let offset = 0;
      let sender = name;
      if (kept) {
        const state = await askHeld(kept.address, file.size);
        if (isWhole(state.status)) {
          forget(key);
          finish(kept.uploaderName || name);
          return;
        }
        if (state.status === 308) {
          offset = state.held;
          sender = kept.uploaderName || name;
          page.dataset.resumedFrom = String(offset);
          progressSender.textContent = 'Going on with the upload ' + sender + ' started; the server holds ' +
            megabytes(offset) + ' of it.';
        } else {
          // The address is gone (finished long ago, or cleaned up): start anew.
          forget(key);
          kept = null;
        }
      }
      if (!kept) {
        const made = await callFunction('createLinkUploadUrl',
          {token, uploaderName: name, fileName: file.name, sizeBytes: file.size});
        kept = {address: sameOrigin(made.uploadUrl), uploaderName: name};
        remember(key, kept);
        page.dataset.resumedFrom = '';
      }
      showProgress(offset, file.size);
      await sendFrom(kept.address, file, offset);
      forget(key);
      finish(sender);
    } catch (error) {
      if (error.kind === 'gone') {
        forget(key);
      }
      errorText.textContent = error.message || 'The upload failed.';
      show('failed');
    } finally {
      running = false;
      startButton.disabled = false;
      retryButton.disabled = false;
    }
  }

  function finish(sender) {
    doneText.textContent = 'Thank you, ' + sender + '. Your film is with ' + teamName + '.';
    show('done');
  }

  startButton.addEventListener('click', upload);
  retryButton.addEventListener('click', upload);
  nameInput.addEventListener('input', () => {
    formRule.textContent = '';
  });
  fileInput.addEventListener('change', () => {
    formRule.textContent = '';
  });
  show('ready');
})();

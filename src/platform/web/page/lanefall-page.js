// The page's half of the web backend, run before the game's module starts: the options from
// the query string, the data folder in IndexedDB, songs fetched on first read, the canvas
// drawing, the page's input and the file picker. The game's C++ reaches these through
// Module.lanefall* (platform/web/*.cpp).
var lanefallBrowser = typeof window !== 'undefined';

// Key names of platform::Key, in its order: a key's number there is its index here.
var lanefallKeys = ['ArrowLeft', 'ArrowRight', 'ArrowUp', 'ArrowDown', ' ', 'Enter', 'Escape',
  'Backspace', 'Tab', 'F11', 'a', 'd', 'q', 's', 'w', 'e', 'z', 'x', '1', '2', '3', '4', '5',
  'ShiftLeft', 'ShiftRight', 'p', 'b', 'c', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n', 'o', 'r',
  't', 'u', 'v', 'y', 'PageUp', 'PageDown', '[', ']'];

function lanefallKeyOf(event) {
  if (event.code === 'ShiftLeft' || event.code === 'ShiftRight')
    return lanefallKeys.indexOf(event.code);
  if (event.code === 'NumpadEnter') return 5;
  var digit = /^(?:Digit|Numpad)([1-5])$/.exec(event.code);
  if (digit) return 17 + Number(digit[1]);
  // Letters by their label, so a player's "Q" is Q on any layout.
  var name = event.key.length === 1 ? event.key.toLowerCase() : event.key;
  return name === 'F11' ? -1 : lanefallKeys.indexOf(name);
}

// The game reads its options from the query string itself (?seed=3&bot=perfect is --seed 3
// --bot perfect; a name alone, ?mute, is a flag).
if (lanefallBrowser) Module['arguments'] = [];

Module.lanefallData = {
  busy: false,
  again: false,
  // Whether this page holds the data (lanefallTakeData); under node it always does.
  owner: true,
  // Writes the data folder through to IndexedDB; a write during a sync waits for the next one.
  // A page that does not hold the data never writes it: its records stay in its memory.
  persist: function () {
    var data = Module.lanefallData;
    if (!lanefallBrowser || !data.owner) return;
    if (data.busy) { data.again = true; return; }
    data.busy = true;
    FS.syncfs(false, function (err) {
      data.busy = false;
      if (err) console.error('Lanefall: cannot keep the records in IndexedDB: ' + err);
      else data.kept = (data.kept || 0) + 1;
      if (data.again) { data.again = false; data.persist(); }
      else if (Module.onLanefallPersisted) Module.onLanefallPersisted();
    });
  },
  // Every change under /data (a settings save, a song added to or removed from the library)
  // reaches IndexedDB once the frame that made it is over: writes, renames and removals are
  // seen as the file system makes them.
  watch: function () {
    var data = Module.lanefallData;
    var under = function (p) { return typeof p === 'string' && (p === '/data' || p.indexOf('/data/') === 0); };
    var soon = false;
    var changed = function () {
      if (soon) return;
      soon = true;
      setTimeout(function () { soon = false; data.persist(); }, 0);
    };
    ['rename', 'unlink', 'rmdir', 'mkdir', 'symlink', 'truncate'].forEach(function (name) {
      var real = FS[name];
      FS[name] = function (a, b) {
        var result = real.apply(FS, arguments);
        if (under(a) || under(b)) changed();
        return result;
      };
    });
    var close = FS.close;
    FS.close = function (stream) {
      var written = stream && (stream.flags & 3) !== 0 && under(stream.path);
      var result = close.apply(FS, arguments);
      if (written) changed();
      return result;
    };
  },
};

// One page at a time keeps the data: the first holds a lock for as long as it lives, and a
// page opened beside it plays with its records in memory (the game sees its data folder as
// taken, as when two windows share one on the desktop). Pages served without https have no
// Web Locks: there the pages elect one through a BroadcastChannel.
function lanefallTakeData(done) {
  if (navigator.locks && navigator.locks.request) {
    navigator.locks.request('lanefall-data', { ifAvailable: true }, function (lock) {
      done(lock !== null);
      return lock ? new Promise(function () {}) : undefined;
    }).catch(function () { done(true); });
    return;
  }
  if (typeof BroadcastChannel === 'undefined') { done(true); return; }
  var channel = new BroadcastChannel('lanefall-data');
  var owner = false, taken = false;
  channel.onmessage = function (e) {
    if (e.data === 'held?' && owner) channel.postMessage('held');
    else if (e.data === 'held') taken = true;
  };
  channel.postMessage('held?');
  setTimeout(function () { owner = !taken; done(owner); }, 300);
}

// Bytes of a file beside the page, read while the game waits for them: the song is needed in
// this frame. (A synchronous request cannot ask for binary on the main thread, hence the
// text decoding that keeps every byte.)
// The menu music is on its way while the game's code starts, when the network has nothing else
// to do: both tracks, since the game draws which one plays. A worker fetches them, so that when
// the game asks for one (and the page waits for it) the other can still be called off; the one
// asked for comes from the browser's cache as the worker's download ends.
var lanefallEarly = null;
function lanefallFetchEarly() {
  if (!lanefallBrowser || typeof Worker === 'undefined' || typeof AbortController === 'undefined') return;
  var urls = (Module.lanefallLazyFiles || []).filter(function (entry) {
    return entry.early && !Module.lanefallKept[entry.url];
  }).map(function (entry) { return new URL(entry.url, location.href).href; });
  if (urls.length < 2) return;
  var code = 'var calls = {};' +
    'onmessage = function (e) {' +
    '  (e.data.get || []).forEach(function (url) {' +
    '    calls[url] = new AbortController();' +
    '    fetch(url, { signal: calls[url].signal }).then(function (r) { return r.arrayBuffer(); }).catch(function () {});' +
    '  });' +
    '  if (e.data.only) Object.keys(calls).forEach(function (url) { if (url !== e.data.only) calls[url].abort(); });' +
    '};';
  try {
    lanefallEarly = new Worker(URL.createObjectURL(new Blob([code], { type: 'text/javascript' })));
    lanefallEarly.postMessage({ get: urls });
  } catch (e) {
    lanefallEarly = null;
  }
}

function lanefallFetchNow(url) {
  if (!lanefallBrowser) return new Uint8Array(require('fs').readFileSync(require('path').join(__dirname, url)));
  if (lanefallEarly) {
    var early = lanefallEarly;
    lanefallEarly = null;
    early.postMessage({ only: new URL(url, location.href).href });
    // Once this request is answered the worker's work is done.
    setTimeout(function () { early.terminate(); }, 0);
  }
  var kept = Module.lanefallKept[url];
  if (kept) {
    try {
      return lanefallRequestNow(kept);
    } catch (e) {
      delete Module.lanefallKept[url];
    }
  }
  return lanefallRequestNow(url);
}

function lanefallRequestNow(url) {
  var xhr = new XMLHttpRequest();
  xhr.open('GET', url, false);
  xhr.overrideMimeType('text/plain; charset=x-user-defined');
  xhr.send(null);
  if (xhr.status !== 200) throw new FS.ErrnoError(29 /* EIO */);
  var text = xhr.responseText;
  var bytes = new Uint8Array(text.length);
  for (var i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i) & 0xff;
  return bytes;
}

// Songs the service worker keeps (sw.js), by their address: a synchronous request never
// reaches the worker, but one for a blob of its cache does, so a kept song plays offline.
Module.lanefallKept = {};
function lanefallFindKept(done) {
  if (!lanefallBrowser || typeof caches === 'undefined') { done(); return; }
  Promise.all((Module.lanefallLazyFiles || []).map(function (entry) {
    return caches.match(new URL(entry.url, location.href).href).then(function (response) {
      if (!response) return null;
      return response.blob().then(function (blob) {
        // A cut answer is fetched again.
        if (blob.size === entry.size) Module.lanefallKept[entry.url] = URL.createObjectURL(blob);
      });
    });
  })).catch(function (err) {
    console.warn('Lanefall: cannot read the kept songs: ' + err);
  }).then(done);
}

// A read-only file of the in-memory file system whose bytes come on first read.
function lanefallLazyFile(entry) {
  var slash = entry.path.lastIndexOf('/');
  var folder = entry.path.substring(0, slash);
  FS.mkdirTree(folder);
  var node = FS.create(entry.path, 292 /* r--r--r-- */ | 32768 /* regular file */);
  var bytes = null;
  Object.defineProperty(node, 'contents', {
    configurable: true,
    get: function () {
      if (bytes === null) {
        bytes = lanefallFetchNow(entry.url);
        if (Module.onLanefallFetched && !Module.lanefallKept[entry.url])
          Module.onLanefallFetched(entry.url, bytes);
      }
      return bytes;
    },
    set: function (v) { bytes = v; },
  });
  Object.defineProperty(node, 'usedBytes', {
    configurable: true,
    get: function () { return bytes === null ? entry.size : bytes.length; },
    set: function () {},
  });
}

// Asked for at once, beside the game's code rather than after it.
var lanefallFont = !lanefallBrowser ? null :
  new FontFace('DejaVu Sans', 'url(DejaVuSans.ttf)').load().then(function (face) {
    document.fonts.add(face);
  }, function (err) {
    console.error('Lanefall: no font: ' + err);
  });

Module['preRun'] = Module['preRun'] || [];
Module['preRun'].push(function () {
  (Module.lanefallLazyFiles || []).forEach(lanefallLazyFile);
  if (!lanefallBrowser) return;
  FS.mkdir('/data');
  FS.mount(IDBFS, {}, '/data');
  addRunDependency('lanefall-data');
  FS.syncfs(true, function (err) {
    if (err) console.error('Lanefall: no records from IndexedDB: ' + err);
    Module.lanefallData.watch();
    removeRunDependency('lanefall-data');
  });
  addRunDependency('lanefall-kept');
  lanefallFindKept(function () {
    lanefallFetchEarly();
    removeRunDependency('lanefall-kept');
  });
  addRunDependency('lanefall-lock');
  lanefallTakeData(function (owner) {
    Module.lanefallData.owner = owner;
    if (!owner) console.log('Lanefall: the game is open in another tab; this one keeps its records in memory');
    removeRunDependency('lanefall-lock');
  });
  // What is not kept yet goes before the page does.
  window.addEventListener('pagehide', function () { Module.lanefallData.persist(); });
  // The font text is drawn in; the game starts once it is there.
  addRunDependency('lanefall-font');
  lanefallFont.then(function () { removeRunDependency('lanefall-font'); });
  Module.lanefallInput.listen();
});

Module.lanefallAudioContext = function () {
  return typeof AL !== 'undefined' && AL.currentCtx ? AL.currentCtx.audioCtx : null;
};

// Seconds from the sample the audio context renders now (its currentTime, where OpenAL's source
// offsets stand) to the one the listener hears now: what the output device last said it plays
// (getOutputTimestamp), carried on to this moment; where the browser says nothing of the
// kind, its stated latencies. -1 while the context does not run.
Module.lanefallAudioLatency = function () {
  var context = Module.lanefallAudioContext();
  if (!context || context.state !== 'running') return -1;
  if (context.getOutputTimestamp) {
    var stamp = context.getOutputTimestamp();
    if (stamp.contextTime > 0 && stamp.performanceTime > 0) {
      var heard = stamp.contextTime + (performance.now() - stamp.performanceTime) / 1000;
      return Math.max(0, context.currentTime - heard);
    }
  }
  return (context.baseLatency || 0) + (context.outputLatency || 0);
};

Module.lanefallInput = {
  queue: [],
  wakeLock: null,
  listen: function () {
    var input = Module.lanefallInput;
    var canvas = Module.lanefallCanvas.element();
    // Phones start sound only from a gesture; a touchstart is none, a pointerup is.
    function resumeAudio(e) {
      var context = Module.lanefallAudioContext();
      if (!context || context.state === 'running') return;
      console.log('Lanefall: resuming the sound on ' + e.type);
      context.resume();
    }
    window.addEventListener('keydown', function (e) {
      resumeAudio();
      var key = lanefallKeyOf(e);
      if (key < 0) return;
      e.preventDefault();
      // The event's own time (performance.now()'s clock): the press is judged then.
      if (!e.repeat) input.queue.push(0, key, e.timeStamp || 0);
    });
    window.addEventListener('keyup', function (e) {
      var key = lanefallKeyOf(e);
      if (key < 0) return;
      e.preventDefault();
      input.queue.push(1, key, 0);
    });
    // Pointer events in canvas pixels: 2 down, 5 up, 6 move; 7 the pointer has gone.
    function pointer(kind, e) {
      var box = canvas.getBoundingClientRect();
      if (!(box.width > 0 && box.height > 0)) return;
      input.queue.push(kind, (e.clientX - box.left) * canvas.width / box.width,
                       (e.clientY - box.top) * canvas.height / box.height);
    }
    canvas.addEventListener('pointerdown', function (e) {
      if (e.pointerType === 'mouse' && e.button !== 0) return;
      e.preventDefault();
      pointer(2, e);
    });
    window.addEventListener('pointerup', function (e) {
      resumeAudio(e);
      if (e.pointerType === 'mouse' && e.button !== 0) return;
      pointer(5, e);
      // A lifted finger points nowhere: nothing stays lit under it.
      if (e.pointerType !== 'mouse') input.queue.push(7, 0, 0);
    });
    canvas.addEventListener('pointermove', function (e) { pointer(6, e); });
    canvas.addEventListener('pointerleave', function () { input.queue.push(7, 0, 0); });
    window.addEventListener('touchend', resumeAudio);
    canvas.addEventListener('contextmenu', function (e) { e.preventDefault(); });
    document.addEventListener('visibilitychange', function () {
      input.queue.push(document.hidden ? 3 : 4, 0, 0);
      if (!document.hidden && input.wakeLock) { input.wakeLock = null; input.keepAwake(); }
    });
  },
  // Copies up to `capacity` events (three numbers each) to heap[at...]; how many it copied.
  take: function (heap, at, capacity) {
    var queue = Module.lanefallInput.queue;
    var n = Math.min(capacity, queue.length / 3);
    var now = typeof performance !== 'undefined' ? performance.now() : 0;
    for (var i = 0; i < n * 3; ++i) heap[at + i] = queue[i];
    // A key down goes with the seconds since it happened, which a float holds finely.
    for (var j = 0; j < n; ++j) {
      if (queue[j * 3] !== 0) continue;
      var stamp = queue[j * 3 + 2];
      heap[at + j * 3 + 2] = stamp > 0 && now > stamp ? (now - stamp) / 1000 : 0;
    }
    queue.splice(0, n * 3);
    return n;
  },
  keepAwake: function () {
    var input = Module.lanefallInput;
    if (!lanefallBrowser || input.wakeLock || !navigator.wakeLock) return;
    input.wakeLock = 'asked';
    navigator.wakeLock.request('screen').then(function (lock) { input.wakeLock = lock; },
                                              function () {});
  },
};

Module.lanefallFiles = {
  answer: null,
  pick: function (extension) {
    var files = Module.lanefallFiles;
    files.answer = null;
    var picker = document.createElement('input');
    picker.type = 'file';
    // Browsers match one extension: "mid.txt" offers the .txt files.
    picker.accept = '.' + extension.split('.').pop();
    picker.addEventListener('change', function () {
      var file = picker.files && picker.files[0];
      if (!file) { files.answer = ''; return; }
      file.arrayBuffer().then(function (buffer) {
        FS.mkdirTree('/import');
        var path = '/import/' + file.name.replace(/\//g, '_');
        FS.writeFile(path, new Uint8Array(buffer));
        files.answer = path;
      }, function () { files.answer = ''; });
    });
    picker.addEventListener('cancel', function () { files.answer = ''; });
    picker.click();
  },
  // -1 while the picker is open, else the path's length in bytes written to heap[at].
  take: function (at, capacity) {
    var files = Module.lanefallFiles;
    if (files.answer === null) return -1;
    var path = files.answer;
    files.answer = null;
    if (lengthBytesUTF8(path) + 1 > capacity) return 0;
    return stringToUTF8(path, at, capacity);
  },
};

Module.lanefallCanvas = {
  context: null,
  texts: [],
  sprites: [],
  tinted: new Map(),
  lines: new Map(),
  decoder: typeof TextDecoder !== 'undefined' ? new TextDecoder() : null,
  element: function () {
    return Module['canvas'] || document.getElementById('lanefall');
  },
  // The canvas's pixels follow its size on the page times the device's pixel ratio.
  fit: function (heap, at) {
    if (!lanefallBrowser) { heap[at] = 0; heap[at + 1] = 0; return; }
    var canvas = Module.lanefallCanvas.element();
    var ratio = window.devicePixelRatio || 1;
    var w = Math.max(1, Math.round(canvas.clientWidth * ratio));
    var h = Math.max(1, Math.round(canvas.clientHeight * ratio));
    if (canvas.width !== w) canvas.width = w;
    if (canvas.height !== h) canvas.height = h;
    heap[at] = w;
    heap[at + 1] = h;
  },
  loadSprite: function (id, path) {
    var self = Module.lanefallCanvas;
    if (!lanefallBrowser) return;
    var blob = new Blob([FS.readFile(path)], { type: 'image/png' });
    createImageBitmap(blob).then(function (image) { self.sprites[id] = image; }, function (err) {
      console.error('Lanefall: cannot decode the sprite ' + path + ': ' + err);
    });
  },
  colour: function (r, g, b) {
    function c(v) { return Math.round(Math.min(Math.max(v, 0), 1) * 255); }
    return 'rgb(' + c(r) + ',' + c(g) + ',' + c(b) + ')';
  },
  // The sprite multiplied by the colour, as the window's renderer tints it; kept for reuse.
  tint: function (id, r, g, b) {
    var self = Module.lanefallCanvas;
    var image = self.sprites[id];
    if (!image) return null;
    var key = id + ':' + self.colour(r, g, b);
    var done = self.tinted.get(key);
    if (done) return done;
    if (self.tinted.size > 512) self.tinted.clear();
    var canvas = document.createElement('canvas');
    canvas.width = image.width;
    canvas.height = image.height;
    var ctx = canvas.getContext('2d');
    ctx.drawImage(image, 0, 0);
    ctx.globalCompositeOperation = 'multiply';
    ctx.fillStyle = self.colour(r, g, b);
    ctx.fillRect(0, 0, canvas.width, canvas.height);
    ctx.globalCompositeOperation = 'destination-in';
    ctx.drawImage(image, 0, 0);
    self.tinted.set(key, canvas);
    return canvas;
  },
  // The text broken into lines no wider than `width` (0: only at line breaks).
  wrap: function (ctx, id, px, width) {
    var self = Module.lanefallCanvas;
    var key = id + ':' + px + ':' + Math.round(width);
    var lines = self.lines.get(key);
    if (lines) return lines;
    if (self.lines.size > 4096) self.lines.clear();
    lines = [];
    self.texts[id].split('\n').forEach(function (paragraph) {
      if (!(width > 0)) { lines.push(paragraph); return; }
      var line = '';
      paragraph.split(' ').forEach(function (word) {
        var longer = line === '' ? word : line + ' ' + word;
        if (line !== '' && ctx.measureText(longer).width > width) {
          lines.push(line);
          line = word;
        } else {
          line = longer;
        }
      });
      lines.push(line);
    });
    self.lines.set(key, lines);
    return lines;
  },
  // Says when the page first showed the game, and what the sound does from then on (the
  // browser tests read these lines; reading the page's state from outside would count as a
  // gesture).
  firstFrame: function () {
    console.log('Lanefall: first frame at ' + Math.round(performance.now()) + ' ms');
    if (Module.onLanefallFirstFrame) Module.onLanefallFirstFrame();
    var context = Module.lanefallAudioContext();
    if (!context) return;
    console.log('Lanefall: audio ' + context.state);
    context.addEventListener('statechange', function () {
      console.log('Lanefall: audio ' + context.state);
    });
  },
  // One frame: records of twelve numbers (operation, sprite or text, centre x and y, width,
  // height or font size, rotation, r, g, b, a, alignment), in pixels, drawn back to front.
  // Operation 3 is a backdrop: the whole canvas in its colour.
  draw: function (records, count, newTexts, left, top, width, height) {
    var self = Module.lanefallCanvas;
    if (!lanefallBrowser) return;
    if (newTexts.length > 0) {
      var added = self.decoder.decode(newTexts).split('\0');
      added.pop();
      for (var t = 0; t < added.length; ++t) self.texts.push(added[t]);
    }
    var canvas = self.element();
    var ctx = self.context || (self.context = canvas.getContext('2d', { alpha: false }));
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.globalAlpha = 1;
    ctx.fillStyle = '#000';
    ctx.fillRect(0, 0, canvas.width, canvas.height);
    // Elements flying in from beyond the layout stay out of the bars; a backdrop fills them.
    var clipToLayout = function () {
      ctx.save();
      ctx.beginPath();
      ctx.rect(left, top, width, height);
      ctx.clip();
      ctx.textBaseline = 'middle';
    };
    clipToLayout();
    for (var i = 0; i < count; ++i) {
      var o = i * 12;
      var op = records[o], id = records[o + 1], x = records[o + 2], y = records[o + 3];
      var w = records[o + 4], h = records[o + 5], turn = records[o + 6];
      var r = records[o + 7], g = records[o + 8], b = records[o + 9];
      if (op === 3) {
        ctx.restore();
        ctx.setTransform(1, 0, 0, 1, 0, 0);
        ctx.globalAlpha = Math.min(Math.max(records[o + 10], 0), 1);
        ctx.fillStyle = self.colour(r, g, b);
        ctx.fillRect(0, 0, canvas.width, canvas.height);
        clipToLayout();
        continue;
      }
      ctx.globalAlpha = Math.min(Math.max(records[o + 10], 0), 1);
      ctx.setTransform(1, 0, 0, 1, x, y);
      if (turn !== 0) ctx.rotate(turn);
      if (op === 0) {
        ctx.fillStyle = self.colour(r, g, b);
        ctx.fillRect(-w / 2, -h / 2, w, h);
      } else if (op === 1) {
        var image = self.tint(id, r, g, b);
        if (image) ctx.drawImage(image, -w / 2, -h / 2, w, h);
      } else if (op === 2) {
        ctx.font = h + 'px "DejaVu Sans", sans-serif';
        ctx.fillStyle = self.colour(r, g, b);
        var align = records[o + 11];
        ctx.textAlign = align === 0 ? 'left' : align === 2 ? 'right' : 'center';
        var at = align === 0 ? -w / 2 : align === 2 ? w / 2 : 0;
        var lines = self.wrap(ctx, id, h, w);
        var step = h * 1.164;
        var first = -(lines.length - 1) * step / 2;
        for (var l = 0; l < lines.length; ++l) ctx.fillText(lines[l], at, first + l * step);
      }
    }
    ctx.restore();
    if (!Module.lanefallFrames) self.firstFrame();
    Module.lanefallFrames = (Module.lanefallFrames || 0) + 1;
    if (Module.onLanefallFrame) Module.onLanefallFrame();
  },
};

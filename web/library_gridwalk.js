// The browser's side of SDL 1.2 and OpenGL as the viewer relies on them:
// replaces those of Emscripten's SDL and GL emulation functions that do not
// behave as a desktop's do for this program (linked with --js-library, after
// Emscripten's own libraries, so that these entries win).
//
// Written as `mergeInto` with `function` entries: Emscripten 3.1.6 knows
// neither `addToLibrary` nor arrow functions. No entry gives a signature
// (`__sig`): the stock one stays, and later releases, which write pointers
// as 'p', refuse one that differs.

// The stock functions that are checked or wrapped here rather than replaced,
// taken before the entries below replace them, under names of their own: the
// function itself, an alias (a name given for the function) followed to it,
// so that no later copy of an entry below under that name can make a stock
// call come back here.
function gridwalkStockName(name) {
  var lib = LibraryManager.library;
  while (typeof lib[name] === 'string') name = lib[name];
  return name;
}
function gridwalkStock(name) {
  return LibraryManager.library[gridwalkStockName(name)];
}
function gridwalkStockDeps(name) {
  return (LibraryManager.library[gridwalkStockName(name) + '__deps'] || []).slice();
}

mergeInto(LibraryManager.library, {
  gridwalk_stock_SDL_SetVideoMode: gridwalkStock('SDL_SetVideoMode'),
  gridwalk_stock_SDL_SetVideoMode__deps: gridwalkStockDeps('SDL_SetVideoMode'),
  gridwalk_stock_gluLookAt: gridwalkStock('gluLookAt'),
  gridwalk_stock_gluLookAt__deps: gridwalkStockDeps('gluLookAt'),
  gridwalk_stock_glColor4f: gridwalkStock('glColor4f'),
  gridwalk_stock_glColor4f__deps: gridwalkStockDeps('glColor4f'),

  // What the overrides keep between calls.
  $Gridwalk__deps: ['$SDL', '$Browser'],
  $Gridwalk: {
    // The pointer, in the video mode's pixels. The browser tells a page only
    // how far the mouse moved under pointer lock, never where it is, so the
    // position is kept here: it starts at the centre of the mode, moves by
    // the mouse's motion while the canvas holds the lock, and is set by
    // SDL_WarpMouse. Without the lock it stays where it is: an unlocked
    // pointer's offset from the centre would read as a turn on every move
    // and click.
    pointerX: 0,
    pointerY: 0,
    // Key repeat: SDL_EnableKeyRepeat's delay and interval in ms (0: off),
    // the key-down being repeated and the timer that repeats it.
    repeatDelay: 0,
    repeatInterval: 0,
    repeated: null,
    repeatTimer: 0,
    listening: false,
    // The GL emulation's defects: null until first looked at, then true
    // where this Emscripten still has them.
    lookAtIgnoresArguments: null,
    colourStreamedBeforeVertex: null,

    stopRepeat: function() {
      clearTimeout(Gridwalk.repeatTimer);
      clearInterval(Gridwalk.repeatTimer);
      Gridwalk.repeatTimer = 0;
      Gridwalk.repeated = null;
    },

    // Capture phase on the window, so before SDL's listener on the document.
    // The browser's own repeats are dropped: they come at the desktop's pace
    // (say after 660 ms, then 25 a second), not at the viewer's. A fresh
    // key-down of any key but a modifier is repeated from then on until its
    // key-up, as SDL 1.2 does: only the last key pressed repeats.
    onKey: function(event) {
      if (event.type === 'keydown') {
        if (event.repeat) {
          event.preventDefault();
          event.stopImmediatePropagation();
          return;
        }
        var modifiers = ['Shift', 'Control', 'Alt', 'Meta', 'AltGraph', 'CapsLock', 'NumLock', 'ScrollLock', 'OS'];
        if (modifiers.indexOf(event.key) >= 0 || !Gridwalk.repeatDelay) return;
        Gridwalk.stopRepeat();
        Gridwalk.repeated = event;
        Gridwalk.repeatTimer = setTimeout(function() {
          SDL.events.push(event);
          Gridwalk.repeatTimer = setInterval(function() { SDL.events.push(event); }, Gridwalk.repeatInterval);
        }, Gridwalk.repeatDelay);
      } else if (event.type === 'keyup') {
        if (Gridwalk.repeated && Gridwalk.repeated.keyCode === event.keyCode) Gridwalk.stopRepeat();
      } else {
        // The window lost the keyboard: its key-ups will not come.
        Gridwalk.stopRepeat();
      }
    },

    onMouseMove: function(event) {
      if (document.pointerLockElement !== Module['canvas']) return;
      Gridwalk.pointerX += event.movementX;
      Gridwalk.pointerY += event.movementY;
    },

    // Sets the error SDL_GetError reports, as SDL_SetError would.
    setError: function(text) {
      var at = _malloc(text.length + 1);
      for (var i = 0; i < text.length; ++i) HEAPU8[at + i] = text.charCodeAt(i) & 0x7f;
      HEAPU8[at + text.length] = 0;
      SDL.errorMessage = at;
    },
  },

  // The swap yields to the browser until its next frame: the viewer's loop
  // never returns, and without a yield the page would never draw nor take
  // input. Needs -sASYNCIFY, and on Emscripten 3.1.6 also
  // -sASYNCIFY_IMPORTS=SDL_GL_SwapBuffers ("__async" is how later ones know).
  SDL_GL_SwapBuffers__deps: ['$Asyncify', '$Browser'],
  SDL_GL_SwapBuffers__async: true,
  SDL_GL_SwapBuffers: function() {
    return Asyncify.handleSleep(function(wakeUp) {
      if (Browser.doSwapBuffers) Browser.doSwapBuffers();
      requestAnimationFrame(function() { wakeUp(); });
    });
  },

  // The stock function sets up no WebGL check: where the browser gives no
  // WebGL it returns a screen all the same, and the first GL call then
  // fails outside the viewer's hands. Here the mode fails as a desktop's
  // does without OpenGL, with the reason, and the viewer prints its line.
  // A mode that is set puts the pointer at its centre.
  SDL_SetVideoMode__deps: ['gridwalk_stock_SDL_SetVideoMode', '$Gridwalk', '$SDL', 'malloc'],
  SDL_SetVideoMode: function(width, height, depth, flags) {
    if (flags & 0x04000000 /* Emscripten's SDL_OPENGL */) {
      // A context on a canvas of its own, given back at once: the page's
      // canvas keeps the attributes of its first context.
      var probe = document.createElement('canvas');
      var gl = probe.getContext('webgl') || probe.getContext('experimental-webgl');
      if (!gl) {
        Gridwalk.setError('this browser gives the page no WebGL (it is turned off, or the graphics are not supported)');
        return 0;
      }
      var lose = gl.getExtension('WEBGL_lose_context');
      if (lose) lose.loseContext();
    }
    var screen = _gridwalk_stock_SDL_SetVideoMode(width, height, depth, flags);
    // The screen's context as SDL keeps it, not Module.ctx, which later
    // releases need not set; where it keeps none under that name, nothing
    // to check.
    var surface = screen ? SDL.surfaces[screen] : null;
    if (surface && flags & 0x04000000 && 'ctx' in surface && !surface.ctx) {
      Gridwalk.setError('the browser could not create a WebGL context');
      return 0;
    }
    Gridwalk.pointerX = width >> 1;
    Gridwalk.pointerY = height >> 1;
    return screen;
  },

  // The stock SDL_EnableKeyRepeat does nothing: the browser's own repeats,
  // at the desktop's pace, would pace the walking instead.
  SDL_EnableKeyRepeat__deps: ['$Gridwalk'],
  SDL_EnableKeyRepeat: function(delay, interval) {
    if (delay < 0 || interval < 0) return -1;
    Gridwalk.stopRepeat();
    Gridwalk.repeatDelay = delay;
    Gridwalk.repeatInterval = interval;
    if (!Gridwalk.listening) {
      Gridwalk.listening = true;
      ['keydown', 'keyup', 'blur'].forEach(function(type) { window.addEventListener(type, Gridwalk.onKey, true); });
      document.addEventListener('mousemove', Gridwalk.onMouseMove, true);
    }
    return 0;
  },

  // The stock pair reads a position that under pointer lock starts as NaN
  // and is never warped back, so every frame would turn by the whole way
  // the mouse has gone since the start.
  SDL_GetMouseState__deps: ['$Gridwalk', '$SDL'],
  SDL_GetMouseState: function(x, y) {
    if (x) HEAP32[x >> 2] = Gridwalk.pointerX;
    if (y) HEAP32[y >> 2] = Gridwalk.pointerY;
    return SDL.buttonState;
  },
  SDL_WarpMouse__deps: ['$Gridwalk'],
  SDL_WarpMouse: function(x, y) {
    Gridwalk.pointerX = x;
    Gridwalk.pointerY = y;
  },

  // The stock SDL_Quit only prints that it was ignored. Here it lets the
  // keyboard go: once the viewer has ended, the page's keys (reload, tab)
  // work again.
  SDL_Quit__deps: ['$Gridwalk', '$SDL'],
  SDL_Quit: function() {
    Gridwalk.stopRepeat();
    var keys = Module['keyboardListeningElement'] || document;
    ['keydown', 'keyup', 'keypress'].forEach(function(type) { keys.removeEventListener(type, SDL.receiveEvent); });
    ['keydown', 'keyup', 'blur'].forEach(function(type) { window.removeEventListener(type, Gridwalk.onKey, true); });
    document.removeEventListener('mousemove', Gridwalk.onMouseMove, true);
    Gridwalk.listening = false;
  },

  // gluLookAt: Emscripten's hands its arguments to its matrix library in the
  // wrong order, so the model-view matrix stays as it was and nothing of the
  // grid shows. The first call tries the stock function and compares with
  // the current matrix times the look-at matrix, as GLU's multiplies it;
  // only where they differ are all calls done here.
  gluLookAt__deps: ['gridwalk_stock_gluLookAt', '$Gridwalk', '$GLImmediate', '$GLImmediateSetup'],
  gluLookAt: function(ex, ey, ez, cx, cy, cz, ux, uy, uz) {
    var mat4 = GLImmediate.matrixLib.mat4;
    var current = GLImmediate.matrix[GLImmediate.currentMatrix];
    var lookAt = mat4.lookAt([ex, ey, ez], [cx, cy, cz], [ux, uy, uz]);
    var before = mat4.create(current);
    var expected = mat4.multiply(before, lookAt, mat4.create());
    if (Gridwalk.lookAtIgnoresArguments === null) {
      _gridwalk_stock_gluLookAt(ex, ey, ez, cx, cy, cz, ux, uy, uz);
      var differs = false;
      for (var i = 0; i < 16; ++i) {
        differs = differs || !(Math.abs(current[i] - expected[i]) <= 1e-5 * Math.max(1, Math.abs(expected[i])));
      }
      Gridwalk.lookAtIgnoresArguments = differs;
      if (!differs) return;
    } else if (!Gridwalk.lookAtIgnoresArguments) {
      _gridwalk_stock_gluLookAt(ex, ey, ez, cx, cy, cz, ux, uy, uz);
      return;
    }
    mat4.set(expected, current);
    GLImmediate.matricesModified = true;
    GLImmediate.matrixVersion[GLImmediate.currentMatrix] = (GLImmediate.matrixVersion[GLImmediate.currentMatrix] + 1) | 0;
  },

  // glColor between glBegin and glEnd: Emscripten's stores every such colour
  // as a record in the vertex stream, one per vertex, so one colour before
  // the primitive's vertices (as the grid gives it) garbles them. The first
  // colour given after glBegin and before any vertex is tried on scratch
  // state: where it lands in the stream, such colours set the current colour
  // instead, as they do outside glBegin; a colour given before every vertex
  // is still streamed.
  glColor4f__deps: ['gridwalk_stock_glColor4f', '$Gridwalk', '$GLImmediate'],
  glColor4f: gridwalkColour,
  // The other glColor calls reach it under this name.
  emscripten_glColor4f__deps: ['gridwalk_stock_glColor4f', '$Gridwalk', '$GLImmediate'],
  emscripten_glColor4f: gridwalkColour,
});

function gridwalkColour(r, g, b, a) {
  var s = GLImmediate;
  if (s.mode < 0 || s.vertexCounter !== 0) {
    _gridwalk_stock_glColor4f(r, g, b, a);
    return;
  }
  if (Gridwalk.colourStreamedBeforeVertex === null) {
    var saved = [s.rendererComponents, s.rendererComponentPointer, s.enabledClientAttributes, s.clientAttributes,
                 s.modifiedClientAttributes];
    s.rendererComponents = [];
    s.enabledClientAttributes = [];
    s.clientAttributes = [];
    for (var i = 0; i < saved[3].length; ++i) s.clientAttributes.push({});
    s.rendererComponentPointer = 0;
    _gridwalk_stock_glColor4f(r, g, b, a);
    Gridwalk.colourStreamedBeforeVertex = s.vertexCounter !== 0;
    s.vertexCounter = 0;
    s.rendererComponents = saved[0];
    s.rendererComponentPointer = saved[1];
    s.enabledClientAttributes = saved[2];
    s.clientAttributes = saved[3];
    s.modifiedClientAttributes = saved[4];
  }
  if (!Gridwalk.colourStreamedBeforeVertex) {
    _gridwalk_stock_glColor4f(r, g, b, a);
    return;
  }
  var mode = s.mode;
  s.mode = -1;
  _gridwalk_stock_glColor4f(r, g, b, a);
  s.mode = mode;
}

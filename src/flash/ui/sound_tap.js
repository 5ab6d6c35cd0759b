// SPDX-License-Identifier: GPL-3.0-or-later
// Injected into the player page before its own scripts when the host wants
// the movie's sound. Every node the player connects to a context's
// destination is connected to one gain node of that context instead; the
// gain node feeds the destination and a recorder node. While armed, the
// recorder keeps each block that holds sound as 16-bit PCM together with its
// place on the recording's time line, counted in samples from the moment the
// movie started; the host takes the blocks with take(). Silent blocks are
// not kept: the host lays silence where nothing came.
"use strict";
(function () {
  if (typeof AudioNode === "undefined" || window.__scSoundTap) return;
  const blockFrames = 4096;
  const maxQueued = 4096; // blocks kept until the host takes them (about 6 minutes)
  const nativeConnect = AudioNode.prototype.connect;
  const nativeDisconnect = AudioNode.prototype.disconnect;
  const taps = new WeakMap();
  const allTaps = [];
  let armed = false;
  let startStamp = 0; // performance.now() of the movie's start
  let queue = [];
  let dropped = 0;

  function toBase64(bytes) {
    let text = "";
    for (let i = 0; i < bytes.length; i += 0x8000)
      text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(text);
  }

  // The context frame that played at the movie's start.
  function anchor(tap) {
    const ctx = tap.context;
    const ageSeconds = (performance.now() - startStamp) / 1000;
    tap.startFrame = Math.round((ctx.currentTime - ageSeconds) * ctx.sampleRate);
  }

  function record(tap, event) {
    if (!armed) return;
    const input = event.inputBuffer;
    const channels = Math.min(2, input.numberOfChannels);
    const frames = input.length;
    const pcm = new Int16Array(frames * channels);
    let sound = false;
    for (let c = 0; c < channels; ++c) {
      const data = input.getChannelData(c);
      for (let i = 0; i < frames; ++i) {
        const v = data[i];
        const s = v >= 1 ? 32767 : v <= -1 ? -32768 : Math.round(v * 32767);
        if (s !== 0) sound = true;
        pcm[i * channels + c] = s;
      }
    }
    if (!sound) return;
    if (queue.length >= maxQueued) {
      ++dropped;
      return;
    }
    // A recorder block's input is the block rendered just before its event;
    // its output, and so its playback time, comes one block after that.
    const frame = Math.round(event.playbackTime * tap.context.sampleRate) - 2 * frames;
    queue.push({
      at: frame - tap.startFrame,
      rate: tap.context.sampleRate,
      channels: channels,
      pcm: toBase64(new Uint8Array(pcm.buffer)),
    });
  }

  function tapOf(ctx) {
    let tap = taps.get(ctx);
    if (tap) return tap;
    try {
      const input = ctx.createGain();
      const recorder = ctx.createScriptProcessor(blockFrames, 2, 2);
      tap = { context: ctx, input: input, recorder: recorder, startFrame: 0 };
      nativeConnect.call(input, ctx.destination);
      nativeConnect.call(input, recorder);
      // A recorder node only runs while its output goes somewhere; it
      // writes silence.
      nativeConnect.call(recorder, ctx.destination);
      recorder.onaudioprocess = (event) => record(tap, event);
      if (armed) anchor(tap);
      taps.set(ctx, tap);
      allTaps.push(tap);
      return tap;
    } catch (e) {
      return null;
    }
  }

  AudioNode.prototype.connect = function (target, ...rest) {
    if (target instanceof AudioDestinationNode) {
      const tap = tapOf(target.context);
      if (tap && this !== tap.input && this !== tap.recorder) {
        nativeConnect.call(this, tap.input, ...rest);
        return target;
      }
    }
    return nativeConnect.call(this, target, ...rest);
  };
  AudioNode.prototype.disconnect = function (target, ...rest) {
    if (target instanceof AudioDestinationNode) {
      const tap = taps.get(target.context);
      if (tap && this !== tap.input && this !== tap.recorder)
        return nativeDisconnect.call(this, tap.input, ...rest);
    }
    return nativeDisconnect.call(this, target, ...rest);
  };

  window.__scSoundTap = {
    // Starts keeping sound, placed against the movie's start.
    arm(movieStartStamp) {
      startStamp = movieStartStamp;
      queue = [];
      dropped = 0;
      armed = true;
      for (const tap of allTaps) anchor(tap);
      return true;
    },
    disarm() {
      armed = false;
      return true;
    },
    // The blocks kept since the last call, as JSON.
    take() {
      const blocks = queue;
      queue = [];
      const answer = JSON.stringify({ blocks: blocks, dropped: dropped });
      dropped = 0;
      return answer;
    },
  };
})();

// The upload panel of a folder's page: files dropped or chosen go up in
// pieces over the resumable protocol at /~u/ (tus 1.0). An upload's address
// is kept in localStorage under the folder, name, size and date of the file,
// so choosing the same file again after a reload goes on where it stood; a
// dropped connection or a server away for a while is waited out and resumed
// from the offset the server reports.
(function () {
  "use strict";
  var PIECE = 8 * 1024 * 1024;
  var panel = document.querySelector(".qh-upload");
  if (!panel) return;
  var folder = panel.getAttribute("data-folder");
  var list = panel.querySelector(".qh-upload-list");
  var input = panel.querySelector("input[type=file]");

  function b64(text) {
    return btoa(unescape(encodeURIComponent(text)));
  }

  function keyOf(file) {
    return "qh-upload:" + folder + "|" + file.name + "|" + file.size + "|" + file.lastModified;
  }

  function row(file) {
    var item = document.createElement("li");
    var name = document.createElement("span");
    var state = document.createElement("span");
    var bar = document.createElement("progress");
    name.className = "qh-upload-name";
    state.className = "qh-upload-state";
    name.textContent = file.name;
    bar.max = file.size || 1;
    bar.value = 0;
    item.append(name, state, bar);
    list.appendChild(item);
    return {
      item: item,
      show: function (done, text) {
        bar.value = done;
        state.textContent = text || Math.floor((100 * done) / (file.size || 1)) + " %";
      },
    };
  }

  // One request; resolves with the XHR whatever its status, rejects when the
  // connection fails.
  function send(method, address, headers, body, progress) {
    return new Promise(function (resolve, reject) {
      var xhr = new XMLHttpRequest();
      xhr.open(method, address);
      xhr.setRequestHeader("Tus-Resumable", "1.0.0");
      Object.keys(headers).forEach(function (k) { xhr.setRequestHeader(k, headers[k]); });
      if (progress) xhr.upload.onprogress = function (e) { progress(e.loaded); };
      xhr.onload = function () { resolve(xhr); };
      xhr.onerror = xhr.ontimeout = xhr.onabort = function () { reject(new Error("connection")); };
      xhr.send(body || null);
    });
  }

  function pause(ms) {
    return new Promise(function (resolve) { setTimeout(resolve, ms); });
  }

  // The server's own words when it sent plain text (every answer of /~u/
  // does); the status otherwise (a sign-in page, say).
  function failure(xhr) {
    var plain = /^text\/plain/.test(xhr.getResponseHeader("Content-Type") || "");
    return new Error(plain && xhr.responseText ? xhr.responseText.trim() : xhr.status + " " + xhr.statusText);
  }

  // The upload's address and where it stands: the one kept for this file if
  // the server still has it, else a new one.
  async function begin(file) {
    var key = keyOf(file);
    var kept = localStorage.getItem(key);
    if (kept) {
      var head = await send("HEAD", kept, {});
      if (head.status === 200) return { address: kept, offset: +head.getResponseHeader("Upload-Offset") };
      if (head.status !== 404) throw failure(head);
      localStorage.removeItem(key);
    }
    var made = await send("POST", "/~u/", {
      "Upload-Length": String(file.size),
      "Upload-Metadata": "filename " + b64(file.name) + ",folder " + b64(folder),
    });
    if (made.status !== 201) throw failure(made);
    var address = made.getResponseHeader("Location");
    localStorage.setItem(key, address);
    return { address: address, offset: 0 };
  }

  async function upload(file, view) {
    var at = await begin(file);
    var waited = 0;
    for (;;) {
      view.show(at.offset);
      var end = Math.min(file.size, at.offset + PIECE);
      var answer;
      try {
        answer = await send("PATCH", at.address, {
          "Upload-Offset": String(at.offset),
          "Content-Type": "application/offset+octet-stream",
        }, file.slice(at.offset, end), function (n) { view.show(at.offset + n); });
      } catch (dropped) {
        // The server or the network went: wait, then ask where it stands.
        waited = Math.min(waited + 1000, 10000);
        view.show(at.offset, "waiting for the server\u2026");
        await pause(waited);
        try {
          var head = await send("HEAD", at.address, {});
          if (head.status === 200) at.offset = +head.getResponseHeader("Upload-Offset");
          else if (head.status === 404) return upload(file, view);
        } catch (stillAway) { /* tried again after the next pause */ }
        continue;
      }
      waited = 0;
      if (answer.status === 409 || answer.status === 423) {
        at.offset = +answer.getResponseHeader("Upload-Offset") || at.offset;
        if (answer.status === 423) await pause(1000);
        continue;
      }
      if (answer.status !== 204) throw failure(answer);
      at.offset = +answer.getResponseHeader("Upload-Offset");
      if (at.offset >= file.size) {
        localStorage.removeItem(keyOf(file));
        return decodeURIComponent(answer.getResponseHeader("Upload-Name") || file.name);
      }
    }
  }

  // The page lists the folder as it was when it was made: once an upload has
  // finished, offer to show the folder again with the new files in it.
  function offerReload() {
    if (panel.querySelector(".qh-upload-reload")) return;
    var link = document.createElement("a");
    link.className = "qh-upload-reload";
    link.href = location.pathname + location.search;
    link.textContent = "Show the folder with the new files";
    panel.appendChild(link);
  }

  function start(files) {
    Array.prototype.forEach.call(files, function (file) {
      var view = row(file);
      upload(file, view).then(function (name) {
        view.item.classList.add("qh-done");
        view.show(file.size || 1, name === file.name ? "done" : "done, saved as " + name);
        offerReload();
      }, function (error) {
        view.item.classList.add("qh-failed");
        view.show(0, error.message);
      });
    });
  }

  input.addEventListener("change", function () {
    start(input.files);
    input.value = "";
  });
  panel.addEventListener("dragover", function (e) {
    e.preventDefault();
    panel.classList.add("qh-over");
  });
  panel.addEventListener("dragleave", function () { panel.classList.remove("qh-over"); });
  panel.addEventListener("drop", function (e) {
    e.preventDefault();
    panel.classList.remove("qh-over");
    start(e.dataTransfer.files);
  });
})();

// SPDX-License-Identifier: GPL-3.0-or-later
// Passes right clicks on the movie to the movie's "rightClick" function
// instead of opening the browser's menu.
var SWFRightClick = {
  capture: function (id) {
    var tries = 0;
    function hook() {
      var movie = document.getElementById(id);
      // The player replaces the page's embed element with its own; wait for it.
      if (!movie || typeof movie.ruffle !== "function") {
        if (++tries < 600) setTimeout(hook, 50);
        return;
      }
      movie.addEventListener("contextmenu", function (event) {
        event.preventDefault();
        if (typeof movie.rightClick === "function") movie.rightClick();
      }, true);
    }
    hook();
  }
};

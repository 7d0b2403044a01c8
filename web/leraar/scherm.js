// The example screens at 1x or 2x of the device's pixels: 2x when the page
// has room for it right of where the picture starts (in a table cell its
// own box would only say how wide the picture already is). The report's
// own HTML page inlines this file; the teacher's pages load it.
(function () {
  function fit() {
    const d = window.devicePixelRatio || 1,
      edge = (document.querySelector('main') || document.body).getBoundingClientRect().right;
    document.querySelectorAll('img.scherm').forEach(function (i) {
      const room = (edge - i.parentNode.getBoundingClientRect().left) * d, k = room >= 1440 ? 2 : 1;
      i.style.width = 720 * k / d + 'px';
      i.style.height = 400 * k / d + 'px';
    });
  }
  fit();
  window.addEventListener('resize', fit);
  document.querySelectorAll('details').forEach(function (e) { e.addEventListener('toggle', fit); });
})();

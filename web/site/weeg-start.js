// Starts the page's scripts. Served, they are ES modules (js/main.js), all
// fetched at once rather than one import after another. Opened from a
// folder on disk (file://, e.g. a USB stick) a browser loads no module, so
// the same scripts come as one bundle, made when the page is built
// (weeg-bundle.js).
'use strict';
(function () {
  const tag = document.createElement('script');
  if (/^https?:$/.test(location.protocol)) {
    for (const name of JSON.parse('@WEEG_PAGE_SCRIPTS@')) {
      const link = document.createElement('link');
      link.rel = 'modulepreload';
      link.href = name;
      document.head.appendChild(link);
    }
    tag.type = 'module';
    tag.src = 'js/main.js';
  } else {
    tag.src = 'weeg-bundle.js';
  }
  document.body.appendChild(tag);
})();

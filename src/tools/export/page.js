'use strict';
// The layout of a QXV file, laid out and handled as the viewer does it. Everything from the
// file arrives as JSON data and goes into the page as text and attributes, never as markup.
(function () {
  const MARGIN = 8;        // picture area inset inside a tile
  const BUTTON_SIZE = 19;  // the chooser button, a square in the tile's top-right corner
  const data = JSON.parse(document.getElementById('qxv-data').textContent);
  const view = document.getElementById('view');
  const chooser = document.getElementById('chooser');
  const tiles = new Map(); // slot -> tile state
  const boxes = [];        // every shown slot's element with its rectangle, in slot order
  let zOrder = 1;
  let lastChooserTile = null;
  let chooserTile = null;

  document.title = data.title;
  view.style.background = data.back;
  document.documentElement.style.setProperty('--highlight', data.highlight);
  document.documentElement.style.setProperty('--text-back', data.textBack);

  // a * b / 1000 rounded to the nearest integer, halves away from zero.
  function mulDiv(a, b) {
    const product = a * b;
    const rounded = Math.floor((Math.abs(product) + 500) / 1000);
    return product < 0 ? -rounded : rounded;
  }

  function place(element, rect) {
    element.style.left = rect.x + 'px';
    element.style.top = rect.y + 'px';
    element.style.width = Math.max(0, rect.w) + 'px';
    element.style.height = Math.max(0, rect.h) + 'px';
  }

  // The source's aspect ratio fitted into dest, centred; an image without area leaves it.
  function fit(width, height, dest) {
    if (!(width > 0 && height > 0)) return dest;
    const fitted = { x: dest.x, y: dest.y, w: dest.w, h: dest.h };
    if (dest.w / width > dest.h / height) {
      fitted.w = width * dest.h / height;
    } else {
      fitted.h = height * dest.w / width;
    }
    fitted.x += (dest.w - fitted.w) * 0.5;
    fitted.y += (dest.h - fitted.h) * 0.5;
    return fitted;
  }

  function imageOf(tile) {
    const index = tile.images[tile.current];
    return index === undefined || index < 0 ? null : data.images[index];
  }

  function altText(tile) {
    return tile.label !== '' ? tile.label : 'Slot ' + tile.slot;
  }

  // The box is as wide as the label's widest line, as the viewer measures it, not as wide
  // as the picture when the label wraps.
  function fitLabelBox(box) {
    box.style.width = '';
    if (box.hidden) return;
    const range = document.createRange();
    range.selectNodeContents(box);
    let widest = 0;
    for (const line of range.getClientRects()) widest = Math.max(widest, line.width);
    box.style.width = Math.ceil(widest) + 'px';
  }

  // Paints the tile's current image fitted in its picture area, the label box at the
  // picture's top-right corner and the alert badge at the area's bottom-right corner.
  function paint(tile) {
    const area = { x: MARGIN, y: MARGIN, w: tile.rect.w - 2 * MARGIN, h: tile.rect.h - 2 * MARGIN };
    place(tile.picture, area);
    let picture = { x: 0, y: 0, w: area.w, h: area.h };
    const image = imageOf(tile);
    if (image) {
      picture = fit(image.w, image.h, picture);
      if (tile.img.getAttribute('src') !== image.src) tile.img.src = image.src;
      tile.img.alt = altText(tile);
      place(tile.img, picture);
      tile.img.hidden = false;
    } else {
      tile.img.hidden = true;
      tile.img.removeAttribute('src');
    }
    tile.labelBox.textContent = tile.label;
    tile.labelBox.hidden = tile.label === '';
    tile.labelBox.style.top = picture.y + 'px';
    tile.labelBox.style.right = (area.w - picture.x - picture.w) + 'px';
    tile.labelBox.style.maxWidth = Math.max(0, picture.w) + 'px';
    fitLabelBox(tile.labelBox);
    tile.badge.hidden = !(tile.alert && data.badge);
    tile.button.hidden = !tile.buttonShown;
    tile.element.setAttribute('aria-label', altText(tile));
  }

  function clientRect() {
    return { x: 0, y: 0, w: view.clientWidth, h: view.clientHeight };
  }

  // Shows every slot in its rectangle, in thousandths of the client area.
  function layOut() {
    const client = clientRect();
    for (const box of boxes) {
      const r = box.rect;
      const rect = { x: mulDiv(r[0], client.w), y: mulDiv(r[1], client.h),
                     w: mulDiv(r[2], client.w), h: mulDiv(r[3], client.h) };
      place(box.element, rect);
      const tile = tiles.get(box.slot);
      if (tile) {
        tile.rect = rect;
        paint(tile);
      }
    }
  }

  function hideChooser() {
    chooser.hidden = true;
  }

  function isZoomed(tile) {
    const client = clientRect();
    return tile.rect.x === 0 && tile.rect.y === 0 && tile.rect.w === client.w &&
           tile.rect.h === client.h;
  }

  // A tile fills the view, or, when it already does, every slot goes back to its place.
  function zoom(tile) {
    if (isZoomed(tile)) {
      layOut();
    } else {
      tile.rect = clientRect();
      place(tile.element, tile.rect);
      tile.element.style.zIndex = String(++zOrder);
      paint(tile);
    }
    hideChooser();
  }

  function restore() {
    for (const tile of tiles.values()) {
      if (isZoomed(tile)) {
        layOut();
        break;
      }
    }
    hideChooser();
  }

  // The viewer slot takes the tile's images, current image, label and alert.
  function toViewer(source) {
    const target = tiles.get(data.viewerSlot);
    if (!target) return; // no viewer slot, or a hidden or text slot
    target.images = source.images.slice();
    target.buttonShown = false;
    target.current = source.current;
    target.label = source.label;
    target.alert = source.alert;
    paint(target);
  }

  function fillChooser(tile) {
    chooserTile = tile;
    chooser.replaceChildren();
    const size = chooser.clientWidth;
    for (let k = 0; k < tile.images.length; ++k) {
      const item = document.createElement('button');
      item.type = 'button';
      item.className = 'item';
      item.setAttribute('role', 'option');
      item.setAttribute('aria-selected', k === tile.current ? 'true' : 'false');
      item.style.height = size + 'px';
      const fill = document.createElement('span');
      fill.className = 'fill';
      item.append(fill);
      const image = tile.images[k] < 0 ? null : data.images[tile.images[k]];
      const label = altText(tile) + ', image ' + (k + 1) + ' of ' + tile.images.length;
      item.setAttribute('aria-label', label);
      if (image) {
        const thumbnail = document.createElement('img');
        thumbnail.src = image.src;
        thumbnail.alt = label;
        place(thumbnail, fit(image.w, image.h, { x: 3, y: 3, w: size - 6, h: size - 6 }));
        item.append(thumbnail);
      }
      item.addEventListener('click', () => pick(k));
      chooser.append(item);
    }
  }

  // Opens the list of the tile's images beside it, or closes it when it is open for it.
  function showChooser(tile) {
    const wasVisible = !chooser.hidden;
    hideChooser();
    const client = clientRect();
    const t = tile.rect;
    const eighth = Math.floor(client.w / 8);
    let rect;
    if (t.w > eighth) {
      const top = t.y + BUTTON_SIZE + 1;
      rect = { x: t.x + t.w - eighth, y: top, w: eighth, h: client.h - 5 - top };
    } else if (t.y > Math.floor(client.h / 2)) {
      rect = { x: t.x, y: 0, w: t.w, h: t.y };
    } else {
      const top = t.y + BUTTON_SIZE;
      rect = { x: t.x, y: top, w: t.w, h: client.h - top };
    }
    place(chooser, rect);
    const show = !wasVisible || tile !== lastChooserTile;
    if (show) chooser.hidden = false;
    fillChooser(tile); // sized once the list has its width
    lastChooserTile = tile;
    if (show) {
      const selected = chooser.children[tile.current];
      if (selected && tile.openedByKeyboard) selected.focus();
    }
  }

  function pick(k) {
    hideChooser();
    const tile = chooserTile;
    if (!tile || k >= tile.images.length) return;
    tile.current = k;
    paint(tile);
    toViewer(tile);
    if (tile.openedByKeyboard) tile.button.focus();
  }

  function makeTile(slot) {
    const element = document.createElement('div');
    element.className = 'tile';
    element.tabIndex = 0;
    element.setAttribute('role', 'group');
    const picture = document.createElement('div');
    picture.className = 'picture';
    const img = document.createElement('img');
    img.draggable = false;
    const labelBox = document.createElement('div');
    labelBox.className = 'label';
    const badge = document.createElement('img');
    badge.className = 'badge';
    badge.alt = 'Alert';
    if (data.badge) badge.src = data.badge;
    picture.append(img, labelBox, badge);
    const button = document.createElement('button');
    button.type = 'button';
    button.className = 'button';
    button.setAttribute('aria-label', 'Choose the image');
    button.style.width = BUTTON_SIZE + 'px';
    button.style.height = BUTTON_SIZE + 'px';
    element.append(picture, button);
    const tile = { slot: slot.slot, element, picture, img, labelBox, badge, button,
                   images: slot.images.slice(), current: 0, label: slot.label,
                   alert: slot.alert, buttonShown: slot.images.length >= 2,
                   rect: { x: 0, y: 0, w: 0, h: 0 }, openedByKeyboard: false };

    // A release over the tile copies it, wherever the press began.
    element.addEventListener('mouseup', (event) => {
      if (event.button === 0) toViewer(tile);
    });
    element.addEventListener('dblclick', () => zoom(tile));
    element.addEventListener('keydown', (event) => {
      if (event.target !== element) return;
      if (event.key === 'Enter') {
        event.preventDefault();
        zoom(tile);
      } else if (event.key === ' ') {
        event.preventDefault();
        toViewer(tile);
      }
    });
    // The button takes its own mouse actions: no copy, no zoom from them.
    for (const type of ['mousedown', 'mouseup', 'dblclick']) {
      button.addEventListener(type, (event) => event.stopPropagation());
    }
    button.addEventListener('click', (event) => {
      if (event.detail >= 2) return; // the second click of a double-click leaves the list be
      tile.openedByKeyboard = event.detail === 0;
      showChooser(tile);
    });
    return tile;
  }

  function makeText(slot) {
    const element = document.createElement('div');
    element.className = 'text';
    element.tabIndex = 0;
    element.setAttribute('role', 'note');
    element.textContent = slot.text.replace(/\r\n/g, '\n');
    return element;
  }

  for (const slot of data.slots) {
    let element;
    if (slot.kind === 'tile') {
      const tile = makeTile(slot);
      tiles.set(slot.slot, tile);
      element = tile.element;
    } else {
      element = makeText(slot);
    }
    element.dataset.slot = String(slot.slot);
    boxes.push({ slot: slot.slot, rect: slot.rect, element });
    view.append(element);
  }

  document.addEventListener('keydown', (event) => {
    if (event.key !== 'Escape') return;
    const tile = chooserTile;
    const wasOpen = !chooser.hidden;
    restore();
    if (wasOpen && tile) tile.button.focus();
  });
  window.addEventListener('resize', layOut);
  layOut();
})();

// The team logo: a PNG or JPEG image, scaled down before it is stored, since the web
// view's storage holds a few megabytes for everything the page keeps and a photo
// straight from a camera would fill it. The file's first bytes decide what it is,
// not its name.
import { LOGO_MAX_CHARS } from './values.js';

// Large enough for a sharp logo on a printed A4 report, small enough to store.
const MAX_WIDTH = 480;
const MAX_HEIGHT = 160;
const MAX_FILE_BYTES = 20 * 1024 * 1024;

const SIGNATURES = [
  { type: 'image/png', bytes: [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a] },
  { type: 'image/jpeg', bytes: [0xff, 0xd8, 0xff] },
];

async function imageType(file) {
  const head = new Uint8Array(await file.slice(0, 8).arrayBuffer());
  return SIGNATURES.find(({ bytes }) => bytes.every((byte, i) => head[i] === byte))?.type ?? null;
}

function decode(file) {
  return new Promise((resolve, reject) => {
    const address = URL.createObjectURL(file);
    const image = new Image();
    image.onload = () => {
      URL.revokeObjectURL(address);
      resolve(image);
    };
    image.onerror = () => {
      URL.revokeObjectURL(address);
      reject(new Error('unreadable'));
    };
    image.src = address;
  });
}

function draw(image, scale, background) {
  const canvas = document.createElement('canvas');
  canvas.width = Math.max(1, Math.round(image.naturalWidth * scale));
  canvas.height = Math.max(1, Math.round(image.naturalHeight * scale));
  const context = canvas.getContext('2d');
  if (background) {
    context.fillStyle = background;
    context.fillRect(0, 0, canvas.width, canvas.height);
  }
  context.imageSmoothingQuality = 'high';
  context.drawImage(image, 0, 0, canvas.width, canvas.height);
  return canvas;
}

// Gives {dataUrl} ready to store, or {error}: the key of the text that says why.
export async function readLogoFile(file) {
  if (!file) return { error: 'set_logo_unreadable' };
  if (file.size > MAX_FILE_BYTES) return { error: 'set_logo_heavy' };
  const type = await imageType(file);
  if (!type) return { error: 'set_logo_type' };
  let image;
  try {
    image = await decode(file);
  } catch {
    return { error: 'set_logo_unreadable' };
  }
  if (!image.naturalWidth || !image.naturalHeight) return { error: 'set_logo_unreadable' };
  const scale = Math.min(1, MAX_WIDTH / image.naturalWidth, MAX_HEIGHT / image.naturalHeight);
  // A PNG keeps its transparency; a photograph-like PNG too heavy that way, and every
  // JPEG, is stored as JPEG on white.
  let dataUrl = type === 'image/png' ? draw(image, scale, null).toDataURL('image/png') : '';
  if (!dataUrl || dataUrl.length > LOGO_MAX_CHARS) dataUrl = draw(image, scale, '#ffffff').toDataURL('image/jpeg', 0.85);
  if (dataUrl.length > LOGO_MAX_CHARS) return { error: 'set_logo_detailed' };
  return { dataUrl };
}

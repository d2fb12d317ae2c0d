// The program and its input in the page's URL (#p=...), so that a link
// reproduces a run: JSON, deflated, in base64url; `&s=N` adds the step to
// open (from 1) and `&embed` the compact view for an iframe. Links longer
// than MAX_LINK characters are not made (browsers and chat tools cut them).
export const MAX_LINK = 60000;

function toBase64Url(bytes) {
  let binary = '';
  for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

function fromBase64Url(text) {
  const binary = atob(text.replace(/-/g, '+').replace(/_/g, '/'));
  return Uint8Array.from(binary, (c) => c.charCodeAt(0));
}

async function through(bytes, stream) {
  const piped = new Blob([bytes]).stream().pipeThrough(stream);
  return new Uint8Array(await new Response(piped).arrayBuffer());
}

export async function encodeLink({ source, input }) {
  const json = new TextEncoder().encode(JSON.stringify({ source, input }));
  return `p=${toBase64Url(await through(json, new CompressionStream('deflate-raw')))}`;
}

// The hash's parameters: p (the program), s (a step from 1), embed.
export function linkParams(hash) {
  const params = { p: null, step: null, embed: false };
  for (const part of hash.replace(/^#/, '').split('&')) {
    const [key, value = ''] = part.split('=');
    if (key === 'p' && /^[A-Za-z0-9_-]+$/.test(value)) params.p = value;
    else if (key === 's' && /^[1-9][0-9]{0,8}$/.test(value)) params.step = Number(value);
    else if (key === 'embed') params.embed = true;
  }
  return params;
}

export function makeHash({ program, step, embed }) {
  const parts = [];
  if (embed) parts.push('embed');
  if (program) parts.push(program);
  if (step) parts.push(`s=${step}`);
  return parts.length ? `#${parts.join('&')}` : '';
}

// The program of a link's hash, or null when it holds none (or a broken one).
export async function decodeLink(hash) {
  const { p } = linkParams(hash);
  if (!p) return null;
  try {
    const json = await through(fromBase64Url(p), new DecompressionStream('deflate-raw'));
    const { source, input } = JSON.parse(new TextDecoder().decode(json));
    if (typeof source !== 'string') return null;
    return { source, input: typeof input === 'string' ? input : '' };
  } catch {
    return null;
  }
}

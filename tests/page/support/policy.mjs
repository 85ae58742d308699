// Puts a strict content-security policy on HTML answers that come without one, so
// the page is held to "scripts from its own origin only, no inline script or
// handler" even before the server answers with the application's own policy.
// An answer that already carries a policy is left exactly as it is.
export const STAND_IN_POLICY = [
  "default-src 'self'", "script-src 'self'", "style-src 'self' 'unsafe-inline'", "img-src 'self' data: blob:",
  "font-src 'self' data:", "connect-src 'self'", "frame-src 'self'", "object-src 'none'", "base-uri 'self'",
].join('; ');

export async function enforcePolicy(context) {
  await context.route(/\.html(\?.*)?$/, async (route) => {
    const response = await route.fetch();
    const headers = response.headers();
    if (headers['content-security-policy']) {
      await route.fulfill({ response });
      return;
    }
    await route.fulfill({ response, headers: { ...headers, 'content-security-policy': STAND_IN_POLICY } });
  });
}

#pragma once

// How a page route comes and goes: at once (the platform's standard page route), or sliding in
// from the right edge over the page beneath and out to it again.
enum class PageTransition { standard, slide };

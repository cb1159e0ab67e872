#pragma once

// The animation a change of a column's detail rows comes with, like the transaction it happens
// in: none, the standard spring, or the platform's default animation.
enum class CategoryDetailMotion { None, Spring, Default };

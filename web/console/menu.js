// The one choice list: placement, highlight, scrolling, picking and dismissal.

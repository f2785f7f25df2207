// The BAND SLOTS listing and its pager.

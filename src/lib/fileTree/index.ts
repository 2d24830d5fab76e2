// File-tree builders for the code workspace's left column (no React).
//   buildFullTree(files, search) / buildLazyTree(files, expanded, folderFileCounts(files))
//   isLargeTree(count, search) — above LARGE_TREE_LIMIT (8,000) files and not searching, build lazily
//   ancestorFolders(path), sortedChildren(node), fileIcon(name), symbolBadge(kind)
export * from "./buildTree";

-- Tables of the member-card database (postgresql). One statement per line group, each ending with ';'.

create or replace function getdate() returns timestamp(3) as 'select localtimestamp(3)' language sql stable;

create table sys (
  bianlming varchar(20),
  shuoz text
);

create table yonghdaim (
  yonghdaim varchar(20),
  yonghmingch text,
  yonghmim varchar(50),
  dlbs boolean default false
);

create table yonghquanxdaim (
  yonghdaim varchar(20),
  quanxdaim varchar(20)
);

create table history (
  sj timestamp(3),
  chaozyuandaim varchar(20),
  caozyuanxming text,
  caozzhaiy text
);

create table huiyjibxinx (
  bianh varchar(20),
  xingm text,
  dianhhaom text,
  danwdizh text,
  damwmingch text,
  kaye double precision,
  zhifmim varchar(50),
  beizh text,
  kaikriq timestamp(3),
  kazhtaidaim varchar(20),
  jfye integer,
  hysr varchar(20)
);

create table danwbiao (
  danwmingch text,
  danwdizh text,
  dianhhaom text
);

create table cunkmingx (
  bianh varchar(20),
  kae double precision,
  cunkleib varchar(20),
  caozyuandma varchar(20),
  rq timestamp(3)
);

create table jifmingx (
  bianh varchar(20),
  jf integer,
  jflb varchar(20),
  caozyuandaim varchar(20),
  sj timestamp(3),
  liushh varchar(20)
);

create table jifduihmingx (
  bianh varchar(20),
  dhjf integer,
  sj timestamp(3),
  beiz text,
  caozyuandma varchar(20),
  jfye integer
);

create table shengrtix (
  bianh varchar(20),
  beiz text,
  caozyuandma varchar(20),
  sj timestamp(3)
);

create table xiaofxiangm (
  kembianh varchar(20),
  kemmingch text,
  danj double precision,
  beizh text
);

create table xiaofmingx (
  liushh varchar(20),
  bianh varchar(20),
  xiaofe double precision,
  sj timestamp(3),
  beiz text,
  caozhyuandaim varchar(20),
  ye double precision
);

create table xiaofmingxliush (
  liushh varchar(20),
  bianh varchar(20),
  xiaofliebhao varchar(20),
  je double precision,
  shuol integer,
  zk double precision,
  zhje double precision
);

create table xianjxiaofmingx (
  liushh varchar(20),
  ysje double precision,
  skje double precision,
  zlje double precision,
  sj timestamp(3),
  caozhyuandaim varchar(20)
);

create table xianjxiaofmingxlius (
  liushh varchar(20),
  xiaofleibhao varchar(20),
  je double precision,
  shuol integer,
  zk double precision,
  zhje double precision
);

create unique index ux_sys_bianlming on sys (bianlming);

create unique index ux_yonghdaim on yonghdaim (yonghdaim);

create index ix_yonghquanxdaim on yonghquanxdaim (yonghdaim, quanxdaim);

create index ix_history_sj on history (sj);

create unique index ux_huiyjibxinx_bianh on huiyjibxinx (bianh);

create unique index ux_danwbiao_danwmingch on danwbiao (danwmingch);

create index ix_cunkmingx_bianh on cunkmingx (bianh);

create index ix_cunkmingx_rq on cunkmingx (rq);

create index ix_jifmingx_bianh on jifmingx (bianh);

create index ix_jifmingx_sj on jifmingx (sj);

create index ix_jifmingx_liushh on jifmingx (liushh);

create index ix_jifduihmingx_bianh on jifduihmingx (bianh);

create index ix_shengrtix_bianh on shengrtix (bianh);

create unique index ux_xiaofxiangm_kembianh on xiaofxiangm (kembianh);

create index ix_xiaofmingx_liushh on xiaofmingx (liushh);

create index ix_xiaofmingx_bianh on xiaofmingx (bianh);

create index ix_xiaofmingx_sj on xiaofmingx (sj);

create index ix_xiaofmingxliush_liushh on xiaofmingxliush (liushh);

create index ix_xiaofmingxliush_bianh on xiaofmingxliush (bianh);

create index ix_xianjxiaofmingx_liushh on xianjxiaofmingx (liushh);

create index ix_xianjxiaofmingx_sj on xianjxiaofmingx (sj);

create index ix_xianjxiaofmingxlius_liushh on xianjxiaofmingxlius (liushh);
